# The Windows installer, Murmelo-<version>-win64.exe, made by CPack's NSIS generator (Debian's nsis cross-builds
# it on Linux): `cpack --config build-win32/CPackConfig.cmake`. It installs under Program Files the layout the
# program searches from its own folder: murmelo.exe and WebView2's loader side by side, the resources in
# resources/. It adds a Start-menu shortcut and an uninstaller (which also takes away the start with the system), and
# tells the user when the WebView2 Runtime is missing (it downloads nothing).
install(TARGETS murmelo RUNTIME DESTINATION .)
install(FILES $<TARGET_FILE_DIR:murmelo>/WebView2Loader.dll DESTINATION .)  # copied there at build time
install(FILES ${PROJECT_SOURCE_DIR}/resources/it-terms-dictionary.json DESTINATION resources)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/mcp/dist DESTINATION resources/mcp)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME Murmelo)
set(CPACK_PACKAGE_VENDOR Tolvar)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Push-to-talk voice dictation")
set(CPACK_PACKAGE_FILE_NAME Murmelo-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Murmelo)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Murmelo)
set(CPACK_PACKAGE_EXECUTABLES murmelo Murmelo)  # the Start-menu shortcut
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME Murmelo)
set(CPACK_NSIS_PACKAGE_NAME Murmelo)
set(CPACK_NSIS_INSTALLED_ICON_NAME murmelo.exe)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN murmelo.exe)
# A 64-bit installer: it runs on a 64-bit Wine prefix, which has no 32-bit side.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
# WebView2's per-machine and per-user registration (the Evergreen Runtime's client key and its "pv" version).
# The per-machine key is in HKLM's 32-bit view, which a 64-bit installer reads under WOW6432Node.
set(_murmelo_webview2_client "Microsoft\\\\EdgeUpdate\\\\Clients\\\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}")
# NSIS's single quotes: CPack's configuration file does not keep double quotes inside this text.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  ReadRegStr $0 HKLM 'SOFTWARE\\\\WOW6432Node\\\\${_murmelo_webview2_client}' 'pv'
  StrCmp $0 '' 0 murmelo_webview2_found
  ReadRegStr $0 HKCU 'SOFTWARE\\\\${_murmelo_webview2_client}' 'pv'
  StrCmp $0 '' 0 murmelo_webview2_found
  MessageBox MB_OK|MB_ICONINFORMATION 'Murmelo shows its window with the Microsoft Edge WebView2 Runtime, which is not installed on this computer. Install the Evergreen WebView2 Runtime from Microsoft before you start Murmelo.' /SD IDOK
  murmelo_webview2_found:
")
# "Start with the system" is a value under the user's Run key that the program writes; left behind, it would start a
# program that is gone at every sign-in.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  DeleteRegValue HKCU 'Software\\Microsoft\\Windows\\CurrentVersion\\Run' 'Murmelo'
")
include(CPack)
