# Libraries of the Linux host services: XTEST for the paste keystroke, GIO for AT-SPI and the Secret Service,
# libsecret for the credential key.
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MURMELO_SERVICES_PLATFORM REQUIRED IMPORTED_TARGET GLOBAL xtst gio-2.0 libsecret-1)
  target_link_libraries(murmelo_platform PUBLIC PkgConfig::MURMELO_SERVICES_PLATFORM)
endif()

# host/ chooses the backend in its own scope; the tests that mirror the backend's files need its name too.
get_directory_property(MURMELO_PLATFORM DIRECTORY host DEFINITION MURMELO_PLATFORM)
