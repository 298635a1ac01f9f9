#include "support/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace murmelo::server::testing {
namespace {

std::vector<char*> argv_of(const std::string& binary, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Waits for the child to end within the limit; its exit code, -1 for a signal, nothing on time-out.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace

ServerProcess::ServerProcess(const std::string& binary, const std::vector<std::string>& arguments,
                             const std::filesystem::path& stderr_file, std::chrono::milliseconds limit) {
  // A server may answer 413 and close before a test client has sent the whole body; the client's next write
  // must then fail as a value, not end the test program with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const auto argv = argv_of(binary, arguments);
  pid_ = fork();
  if (pid_ == 0) {
    // Should the test itself crash, the server goes with it instead of lingering on its port.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int err = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(pipe_fds[1], STDOUT_FILENO);
    if (err >= 0) dup2(err, STDERR_FILENO);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  stdout_fd_ = pipe_fds[0];
  if (pid_ < 0) throw std::runtime_error("fork failed");
  const auto line = next_line(limit);
  const std::string prefix = "listening on http://127.0.0.1:";
  if (!line || line->rfind(prefix, 0) != 0) {
    stop(1s);
    close(stdout_fd_);
    stdout_fd_ = -1;
    throw std::runtime_error(binary + " did not announce its address; got: " + line.value_or("(nothing)"));
  }
  port_ = std::stoi(line->substr(prefix.size()));
}

ServerProcess::~ServerProcess() {
  stop();
  if (stdout_fd_ >= 0) close(stdout_fd_);
}

std::optional<std::string> ServerProcess::next_line(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd watch{stdout_fd_, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(stdout_fd_, buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

int ServerProcess::stop(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  auto code = wait_for_exit(pid_, limit);
  if (!code) {
    kill(pid_, SIGKILL);
    wait_for_exit(pid_, 5s);
    code = -1;
  }
  pid_ = -1;
  return *code;
}

int run_command(const std::vector<std::string>& arguments) {
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  const auto argv = argv_of(arguments.front(), rest);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  const auto code = wait_for_exit(pid, 60s);
  if (!code) {
    kill(pid, SIGKILL);
    wait_for_exit(pid, 5s);
  }
  return code.value_or(-1);
}

}  // namespace murmelo::server::testing
