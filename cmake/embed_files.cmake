# Turns files into a C++ source that carries their bytes, so that the program needs no files beside it and every
# backend (Windows included) embeds them the same way. Run as a script:
#   cmake -DOUTPUT=<file.cpp> -DBASE_DIR=<dir> -DFILES=<a;b> -DNAMESPACE=<ns> -DFUNCTION=<name> -DKIND=<table|single>
#         -P embed_files.cmake
# KIND=table gives `std::span<const murmelo::EmbeddedFile> FUNCTION()` with paths relative to BASE_DIR;
# KIND=single gives `std::span<const std::uint8_t> FUNCTION()` for the one file in FILES.
set(body "")
set(entries "")
set(index 0)
foreach(file IN LISTS FILES)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
         bytes "${bytes}")
  if(size EQUAL 0)
    set(bytes "0x00,")
  endif()
  string(APPEND body "alignas(16) const std::uint8_t kFile${index}[] = {\n${bytes}};\n")
  file(RELATIVE_PATH relative "${BASE_DIR}" "${file}")
  string(APPEND entries "    {\"${relative}\", {kFile${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

if(KIND STREQUAL "single")
  set(tail "std::span<const std::uint8_t> ${FUNCTION}() { return {kFile0, sizeof(kFile0)}; }\n")
  set(includes "#include <cstdint>\n#include <span>\n")
else()
  set(tail "const murmelo::EmbeddedFile kFiles[] = {\n${entries}};\n\n")
  string(APPEND tail "std::span<const murmelo::EmbeddedFile> ${FUNCTION}() { return kFiles; }\n")
  set(includes "#include <cstdint>\n#include <span>\n\n#include \"core/page_files.h\"\n")
endif()

set(content "// Generated at build time by cmake/embed_files.cmake; do not edit.\n${includes}\nnamespace ${NAMESPACE} {\nnamespace {\n${body}}  // namespace\n\n${tail}\n}  // namespace ${NAMESPACE}\n")
# Rewriting an unchanged file would rebuild everything that depends on it.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
