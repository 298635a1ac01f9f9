// Stands in for node.exe on PATH: the agent bridge starts it as "node <script>". It appends every byte of its
// standard input to "<script>.received" as it arrives, and exits when the input closes.
#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string_view script = argv[1];
  std::FILE* out = std::fopen((std::string(script) + ".received").c_str(), "ab");
  if (out == nullptr) return 3;
  char buffer[256];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, 1, stdin)) > 0) {
    std::fwrite(buffer, 1, got, out);
    std::fflush(out);
  }
  std::fclose(out);
  return 0;
}
