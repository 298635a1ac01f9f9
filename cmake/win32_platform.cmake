# The Windows backend's system libraries and its web view. Included by host/CMakeLists.txt for Windows builds.
target_compile_definitions(murmelo_platform PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                                   _WIN32_WINNT=0x0A00 WINVER=0x0A00)
target_link_libraries(murmelo_platform PUBLIC user32 gdi32 dwmapi crypt32 ole32 oleaut32 uuid shell32 shcore shlwapi)

# WebView2 needs Microsoft's SDK (WebView2.h and the loader library), which Debian does not ship. Without it the
# program still builds, and its start-up ends with the web view's error through the usual fatal path.
set(MURMELO_WEBVIEW2_SDK_DIR "" CACHE PATH
    "Folder of the WebView2 SDK (with build/native/include and build/native/x64); empty builds without a web view")
if(MURMELO_WEBVIEW2_SDK_DIR)
  target_sources(murmelo_platform PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/platform/win32/webview2/page_view.cpp)
  target_include_directories(murmelo_platform PRIVATE ${MURMELO_WEBVIEW2_SDK_DIR}/build/native/include)
  target_link_libraries(murmelo_platform PUBLIC ${MURMELO_WEBVIEW2_SDK_DIR}/build/native/x64/WebView2LoaderStatic.lib
                                                version)
else()
  target_sources(murmelo_platform PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/platform/win32/no_web_view/page_view.cpp)
endif()
