#pragma once
// Starts one of the real server binaries, waits (with a time limit) for its `listening on` line, reads its
// standard output line by line, and always ends it: SIGTERM on stop(), SIGKILL if it will not go.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace murmelo::server::testing {

using namespace std::chrono_literals;

class ServerProcess {
 public:
  // Throws when the binary does not announce its address within the limit.
  ServerProcess(const std::string& binary, const std::vector<std::string>& arguments,
                const std::filesystem::path& stderr_file, std::chrono::milliseconds limit = 10s);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The next line of standard output, or nothing when none arrives within the limit.
  std::optional<std::string> next_line(std::chrono::milliseconds limit = 5s);
  // Sends SIGTERM and answers the exit code (-1 when it had to be killed or ended by a signal).
  int stop(std::chrono::milliseconds limit = 5s);

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::string pending_;
  int port_ = 0;
};

// Runs a command to its end, failing the calling test's assertion through the returned exit code.
int run_command(const std::vector<std::string>& arguments);

}  // namespace murmelo::server::testing
