# Cross-build for 64-bit Windows with Debian's mingw-w64 (-posix variant: std::thread and std::mutex need it).
# The runtime is linked statically: a program that needs the mingw DLLs beside it exits at once with code 53.
# Test programs run through Wine; the caller exports WINEPREFIX (and starts `wineserver -p`) before ctest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MURMELO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MURMELO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MURMELO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MURMELO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MURMELO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Header-only JSON from the build machine, without letting the rest of /usr/include into a Windows build.
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw64)

find_program(MURMELO_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${MURMELO_WINE})
