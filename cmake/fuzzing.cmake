# The fuzzing build (bench/fuzz.sh): clang with libFuzzer's coverage and the address and undefined-behaviour
# sanitizers on every library the fuzz targets link, so a finding anywhere under a target is reported.
option(MURMELO_FUZZ "Build the fuzz targets with libFuzzer and the sanitizers (clang only)" OFF)
if(MURMELO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MURMELO_FUZZ needs clang (CXX=clang++-14)")
  endif()
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
