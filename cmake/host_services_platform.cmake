# Libraries of the Linux host services: XTEST for the paste keystroke, X-Resource for the owner of a window, GIO
# for AT-SPI and the Secret Service, libsecret for the credential key.
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MURMELO_SERVICES_PLATFORM REQUIRED IMPORTED_TARGET GLOBAL xtst xres gio-2.0 libsecret-1)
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

# Small programs built on the host services, beside the program in build/host: one benchmark driver each and the
# headless demo's sign-in.
function(murmelo_services_tool name source)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE murmelo_services)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/host)
  murmelo_warnings(${name})
endfunction()

if(NOT WIN32)
  # bench/paste-overhead.sh runs this against the real clipboard and XTEST.
  murmelo_services_tool(bench-paste-overhead ${PROJECT_SOURCE_DIR}/bench/paste/paste_overhead.cpp)
  # bench/password-probe.sh runs this on the accessibility bus among many applications.
  murmelo_services_tool(bench-password-probe ${PROJECT_SOURCE_DIR}/bench/password/password_probe_bench.cpp)
  # scripts/run.sh signs the demo user in with this where there is no display to type a code on.
  murmelo_services_tool(murmelo-demo-sign-in ${PROJECT_SOURCE_DIR}/scripts/demo/store_sign_in.cpp)
endif()
