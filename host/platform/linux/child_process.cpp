// A child started with posix_spawnp: standard input and output on pipes, standard error shared with the program.
#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/posix/unique_fd.h"

extern char** environ;

namespace murmelo::platform {
namespace {

std::string system_description(int error_number) { return std::strerror(error_number); }

// Reads and drops the child's output until it closes it, then reaps the child so it leaves no zombie behind.
void drain_then_reap(UniqueFd output, pid_t child) {
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(output.get(), buffer, sizeof buffer);
    if (got > 0 || (got < 0 && errno == EINTR)) continue;
    break;
  }
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

class SpawnedChild : public ChildProcess {
 public:
  SpawnedChild(pid_t pid, UniqueFd input) : pid_(pid), input_(std::move(input)) {}

  unsigned long process_id() const override { return static_cast<unsigned long>(pid_); }

  Status write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t written = ::write(input_.get(), bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return fail(system_description(errno));
      }
      bytes.remove_prefix(static_cast<size_t>(written));
    }
    return done();
  }

 private:
  pid_t pid_;
  UniqueFd input_;
};

struct SpawnFileActions {
  posix_spawn_file_actions_t actions;
  SpawnFileActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

Result<std::unique_ptr<ChildProcess>> start_child_process(const std::string& program,
                                                          const std::vector<std::string>& arguments) {
  // A child that has exited must make a write fail, not end the whole program with SIGPIPE.
  static const bool sigpipe_ignored = (signal(SIGPIPE, SIG_IGN), true);
  (void)sigpipe_ignored;

  int input_pipe[2], output_pipe[2];
  if (pipe2(input_pipe, O_CLOEXEC) != 0) return fail(system_description(errno));
  UniqueFd input_read(input_pipe[0]), input_write(input_pipe[1]);
  if (pipe2(output_pipe, O_CLOEXEC) != 0) return fail(system_description(errno));
  UniqueFd output_read(output_pipe[0]), output_write(output_pipe[1]);

  SpawnFileActions files;
  posix_spawn_file_actions_adddup2(&files.actions, input_read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&files.actions, output_write.get(), STDOUT_FILENO);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  if (int error = posix_spawnp(&pid, program.c_str(), &files.actions, nullptr, argv.data(), environ); error != 0)
    return fail(system_description(error));

  std::thread(drain_then_reap, std::move(output_read), pid).detach();
  return std::unique_ptr<ChildProcess>(std::make_unique<SpawnedChild>(pid, std::move(input_write)));
}

}  // namespace murmelo::platform
