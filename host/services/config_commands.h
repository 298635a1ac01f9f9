// get_app_config, load_dictionary and open_external: what the page cannot know or do by itself.
#pragma once

#include <functional>
#include <string>

#include "core/command_table.h"
#include "core/resource_search.h"

namespace murmelo::services {

// Hands an address to the desktop's default handler; an error text on failure.
using UriOpener = std::function<Status(const std::string& url)>;

void add_config_commands(CommandTable& table, std::function<ResourceRoots()> roots, UriOpener open_uri);

}  // namespace murmelo::services
