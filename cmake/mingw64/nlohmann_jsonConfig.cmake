# nlohmann_json for the Windows cross-build: Debian's header-only package, reached through a folder that holds
# only its headers, so that the host's C library headers never mix with mingw-w64's.
set(_murmelo_json_include ${CMAKE_BINARY_DIR}/mingw64-json-include)
if(NOT EXISTS ${_murmelo_json_include}/nlohmann)
  file(MAKE_DIRECTORY ${_murmelo_json_include})
  file(CREATE_LINK /usr/include/nlohmann ${_murmelo_json_include}/nlohmann SYMBOLIC)
endif()
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_murmelo_json_include})
endif()
set(nlohmann_json_FOUND TRUE)
