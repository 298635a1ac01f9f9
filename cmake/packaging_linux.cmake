# The Debian package: the program in /usr/bin, its resources in /usr/share/murmelo, a desktop entry with its icon,
# and an autostart entry that stays off until the user turns on "Start with the system" (which writes the user's
# own entry of the same name over it). Both entries are named after the application id: a Wayland desktop's portal
# knows the program by the entry of that name. `cpack -G DEB` in the build folder makes murmelo_<version>_amd64.deb.
include(GNUInstallDirs)

set(MURMELO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging/linux)
set(MURMELO_DESKTOP_ENTRY com.tolvar.voice.desktop)
install(FILES ${MURMELO_PACKAGING_DIR}/murmelo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        RENAME ${MURMELO_DESKTOP_ENTRY})
install(FILES ${PROJECT_SOURCE_DIR}/host/shell/tray_icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME murmelo.png)
install(FILES ${MURMELO_PACKAGING_DIR}/murmelo-autostart.desktop DESTINATION /etc/xdg/autostart
        RENAME ${MURMELO_DESKTOP_ENTRY})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME murmelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Murmelo <support@murmelo.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Push-to-talk voice dictation into any application")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MURMELO_SITE_URL})
# Library dependencies as dpkg-shlibdeps finds them in the binary; what it cannot see is named here: the
# microphone through GStreamer, the password guard's accessibility bus, and Node for the agent bridge.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
# wtype and wl-clipboard paste into native Wayland windows on wlroots compositors (Sway, Hyprland).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "nodejs, at-spi2-core, gstreamer1.0-pulseaudio, wtype, wl-clipboard")
# The autostart entry is configuration the administrator may edit: dpkg keeps such changes on upgrade.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/packaging/conffiles "/etc/xdg/autostart/${MURMELO_DESKTOP_ENTRY}\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/packaging/conffiles)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_CURRENT_BINARY_DIR}/packages)
include(CPack)
