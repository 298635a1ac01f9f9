// Every file under page/, fonts included, as embedded in the program at build time.
#pragma once

#include <span>

#include "core/page_files.h"

namespace murmelo::shell {

std::span<const EmbeddedFile> embedded_page_files();

}  // namespace murmelo::shell
