// A write that a short write or a signal does not cut off.
#pragma once

#include <string_view>

namespace murmelo {

// False with errno set when the descriptor refuses the bytes.
bool write_all(int fd, std::string_view bytes);

}  // namespace murmelo
