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

# Without WebView2 the program still builds, and its start-up ends through the fatal path with the reason.
if(NOT MURMELO_WEBVIEW2_SDK_DIR)
  add_test(NAME murmelo_exe_without_web_view_ends_with_its_reason COMMAND murmelo)
  set_tests_properties(murmelo_exe_without_web_view_ends_with_its_reason PROPERTIES
                       PASS_REGULAR_EXPRESSION "Murmelo error: the web view is not available")
endif()

# The tray test shows the program's own icon, read from the source tree (Wine reaches it through drive Z:).
target_compile_definitions(murmelo_host_tests PRIVATE
                           MURMELO_TEST_TRAY_ICON="${PROJECT_SOURCE_DIR}/host/shell/tray_icon.png")
