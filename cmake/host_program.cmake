# Programs built on the host for the tests, the benchmarks and the scripts, each defined in a CMakeLists.txt beside
# its sources and put beside the program in build/host, where those look for them.
function(murmelo_host_program name)
  cmake_parse_arguments(PROGRAM "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${PROGRAM_SOURCES})
  target_link_libraries(${name} PRIVATE ${PROGRAM_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/host)
  murmelo_warnings(${name})
endfunction()
