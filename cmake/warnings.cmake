# One place for the warning set, so every target of ours builds warnings-clean the same way.
function(murmelo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
                                           -Wconversion -Wsign-conversion
                                           -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
endfunction()
