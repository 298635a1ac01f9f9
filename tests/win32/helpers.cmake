# Small Windows programs that the backend's tests start: they are built beside the test program, which finds them
# in its own folder.
foreach(helper IN ITEMS edit_target_window fake_node clipboard_writer)
  add_executable(murmelo_${helper} ${PROJECT_SOURCE_DIR}/tests/win32/helpers/${helper}.cpp)
  murmelo_warnings(murmelo_${helper})
  add_dependencies(murmelo_host_tests murmelo_${helper})
endforeach()
# Their entry points take the command line as UTF-16.
target_link_options(murmelo_edit_target_window PRIVATE -municode)
target_link_options(murmelo_clipboard_writer PRIVATE -municode)

# Reports what the resource search finds from the folder it runs in; the installer test runs it from there.
add_executable(murmelo_resource_probe ${PROJECT_SOURCE_DIR}/tests/win32/helpers/resource_probe.cpp)
target_link_libraries(murmelo_resource_probe PRIVATE murmelo_services version)
murmelo_warnings(murmelo_resource_probe)
add_dependencies(murmelo_host_tests murmelo_resource_probe)

# The installer, built by tests/win32/run.sh with CPack before the tests: a silent install into a folder of its
# own, the installed program's resource search, the uninstaller.
add_test(NAME windows_installer_installs_and_uninstalls
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/win32/installer_test.sh ${CMAKE_BINARY_DIR}/package/Murmelo-${PROJECT_VERSION}-win64.exe
                 $<TARGET_FILE:murmelo_resource_probe>)

# murmelo.exe beside WebView2's real loader: under Wine the loader finds no WebView2 Runtime, and start-up ends
# through the fatal path with what to install.
add_test(NAME murmelo_exe_without_the_webview2_runtime_says_what_to_install COMMAND murmelo)
set_tests_properties(murmelo_exe_without_the_webview2_runtime_says_what_to_install PROPERTIES
                     PASS_REGULAR_EXPRESSION "Murmelo error: the Microsoft Edge WebView2 Runtime is not installed")

# A first instance that holds the instance mutex and window but serves no messages, which runs murmelo.exe from
# its own folder as the second launch: that launch must end through the fatal path instead of starting beside it.
add_executable(murmelo_hung_instance ${PROJECT_SOURCE_DIR}/tests/win32/helpers/hung_instance.cpp)
target_link_libraries(murmelo_hung_instance PRIVATE murmelo_services)
set_target_properties(murmelo_hung_instance PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/host)
murmelo_warnings(murmelo_hung_instance)
add_dependencies(murmelo_hung_instance murmelo)
add_test(NAME murmelo_exe_beside_a_hung_instance_ends_with_the_fatal_error COMMAND murmelo_hung_instance)
set_tests_properties(murmelo_exe_beside_a_hung_instance_ends_with_the_fatal_error PROPERTIES
                     PASS_REGULAR_EXPRESSION "Murmelo error: the running instance did not take the hand-over"
                     FAIL_REGULAR_EXPRESSION "WebView2|still runs beside")

# The tray test shows the program's own icon, read from the source tree (Wine reaches it through drive Z:).
target_compile_definitions(murmelo_host_tests PRIVATE
                           MURMELO_TEST_TRAY_ICON="${PROJECT_SOURCE_DIR}/host/shell/tray_icon.png")

# The stand-in WebView2 runtime: a WebView2Loader.dll beside the test program, where the page view loads its
# loader from. Written against the SDK's C declarations, so its vtables are the SDK's own.
add_library(murmelo_webview2_stand_in SHARED
            ${PROJECT_SOURCE_DIR}/tests/win32/webview2_stand_in/webview2_loader_stand_in.cpp
            ${PROJECT_SOURCE_DIR}/tests/win32/webview2_stand_in/com_object.cpp)
set_target_properties(murmelo_webview2_stand_in PROPERTIES OUTPUT_NAME WebView2Loader PREFIX "")
target_include_directories(murmelo_webview2_stand_in SYSTEM PRIVATE ${MURMELO_WEBVIEW2_SDK_DIR}/build/native/include
                                                                    ${PROJECT_SOURCE_DIR}/cmake/mingw64/include)
target_compile_definitions(murmelo_webview2_stand_in PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(murmelo_webview2_stand_in PRIVATE ole32 uuid)
target_link_options(murmelo_webview2_stand_in PRIVATE -static)
murmelo_warnings(murmelo_webview2_stand_in)
add_dependencies(murmelo_host_tests murmelo_webview2_stand_in)
target_include_directories(murmelo_host_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/win32/webview2_stand_in)
target_include_directories(murmelo_host_tests SYSTEM PRIVATE ${MURMELO_WEBVIEW2_SDK_DIR}/build/native/include
                                                             ${PROJECT_SOURCE_DIR}/cmake/mingw64/include)
