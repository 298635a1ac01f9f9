# Libraries of the Linux host services: XTEST for the paste keystroke, GIO for AT-SPI and the Secret Service,
# libsecret for the credential key.
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MURMELO_SERVICES_PLATFORM REQUIRED IMPORTED_TARGET GLOBAL xtst gio-2.0 libsecret-1)
  target_link_libraries(murmelo_platform PUBLIC PkgConfig::MURMELO_SERVICES_PLATFORM)
endif()

# host/ chooses the backend in its own scope; the tests that mirror the backend's files need its name too.
get_directory_property(MURMELO_PLATFORM DIRECTORY host DEFINITION MURMELO_PLATFORM)

# The small GTK application that the end-to-end tests paste into and copy under other programs' names.
if(NOT WIN32)
  add_executable(murmelo-paste-target ${PROJECT_SOURCE_DIR}/tests/e2e/target/paste_target.cpp)
  pkg_check_modules(MURMELO_PASTE_TARGET REQUIRED IMPORTED_TARGET gtk+-3.0)
  target_link_libraries(murmelo-paste-target PRIVATE PkgConfig::MURMELO_PASTE_TARGET)
  set_target_properties(murmelo-paste-target PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/host)
  murmelo_warnings(murmelo-paste-target)
endif()

# bench/paste-overhead.sh runs this against the real clipboard and XTEST.
if(NOT WIN32)
  add_executable(bench-paste-overhead ${PROJECT_SOURCE_DIR}/bench/paste/paste_overhead.cpp)
  target_link_libraries(bench-paste-overhead PRIVATE murmelo_services)
  set_target_properties(bench-paste-overhead PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/host)
  murmelo_warnings(bench-paste-overhead)
endif()
