// A private session bus for tests: a real dbus-daemon, stopped when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern char** environ;

namespace murmelo::platform {

class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
    EXPECT_EQ(posix_spawnp(&pid_, "dbus-daemon", &files, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char address[512] = {};
    if (!std::fgets(address, sizeof address, lines)) address[0] = '\0';
    std::fclose(lines);
    address_ = address;
    if (!address_.empty() && address_.back() == '\n') address_.pop_back();
  }
  ~PrivateSessionBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = 0;
  std::string address_;
};

}  // namespace murmelo::platform
