# The Windows backend's system libraries and its web view. Included by host/CMakeLists.txt for Windows builds.
target_link_libraries(murmelo_platform PUBLIC user32 gdi32 dwmapi crypt32 ole32 oleaut32 uuid shell32 shcore shlwapi)

# The page view is compiled against Microsoft's WebView2 SDK, which scripts/setup.sh restores from NuGet at the
# version pinned in cmake/mingw64/webview2-sdk.csproj. Its loader is a DLL loaded at run time from the program's
# folder (the package's static library is built for another toolchain), so nothing of the SDK is linked.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/mingw64/webview2-sdk.csproj _murmelo_webview2_reference
     REGEX "Include=\"Microsoft.Web.WebView2\"")
string(REGEX REPLACE ".*Version=\"([^\"]+)\".*" "\\1" MURMELO_WEBVIEW2_VERSION "${_murmelo_webview2_reference}")
set(MURMELO_WEBVIEW2_SDK_DIR ${PROJECT_SOURCE_DIR}/build-deps/nuget/microsoft.web.webview2/${MURMELO_WEBVIEW2_VERSION}
    CACHE PATH "Folder of the WebView2 SDK package (with build/native/include and build/native/x64)")
if(NOT EXISTS ${MURMELO_WEBVIEW2_SDK_DIR}/build/native/include/WebView2.h)
  message(FATAL_ERROR "The WebView2 SDK is not in ${MURMELO_WEBVIEW2_SDK_DIR}: run scripts/setup.sh")
endif()
set(MURMELO_WEBVIEW2_LOADER ${MURMELO_WEBVIEW2_SDK_DIR}/build/native/x64/WebView2Loader.dll)
target_include_directories(murmelo_platform SYSTEM PRIVATE ${MURMELO_WEBVIEW2_SDK_DIR}/build/native/include
                                                           ${PROJECT_SOURCE_DIR}/cmake/mingw64/include)

# murmelo.exe's version resource and icon, added to the program's sources by host/CMakeLists.txt.
enable_language(RC)
set(MURMELO_ICON_FILE ${PROJECT_SOURCE_DIR}/host/shell/tray_icon.png)
file(SIZE ${MURMELO_ICON_FILE} MURMELO_ICON_BYTES)
configure_file(${PROJECT_SOURCE_DIR}/host/platform/win32/murmelo.rc.in ${CMAKE_CURRENT_BINARY_DIR}/generated/murmelo.rc
               @ONLY)
set(MURMELO_EXE_RESOURCES ${CMAKE_CURRENT_BINARY_DIR}/generated/murmelo.rc)
