#pragma once
// Where the services keep their files when no option says otherwise: $XDG_STATE_HOME/murmelo, or
// ~/.local/state/murmelo.
#include <filesystem>

namespace murmelo::server {

std::filesystem::path default_state_root();
std::filesystem::path default_jwt_secret_file();

}  // namespace murmelo::server
