// The stand-in desktop portal (tests/shared/stand_in_portal.py) on a private session bus, for the tests of the
// portal clients: it is started with its options, told what to do through its standard input, and what it was
// asked and did comes back as JSON lines, which the test waits for while the default main context (the event
// loop the clients post to) keeps running.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/linux/private_session_bus.h"

namespace murmelo::platform {

class StandInPortal {
 public:
  explicit StandInPortal(const std::vector<std::string>& options) {
    int in[2];
    int out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&files, in[1]);
    posix_spawn_file_actions_addclose(&files, out[0]);
    // Debian's Python, which has python3-dbus and python3-gi.
    std::vector<std::string> arguments{"/usr/bin/python3", MURMELO_STAND_IN_PORTAL};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment{"DBUS_SESSION_BUS_ADDRESS=" + bus_.address(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, "/usr/bin/python3", &files, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);
    close(in[0]);
    close(out[1]);
    commands_ = in[1];
    output_ = out[0];
    EXPECT_TRUE(wait_for([](const nlohmann::json& line) { return line.value("event", "") == "ready"; }))
        << "the stand-in portal did not start";
  }
  ~StandInPortal() {
    close(commands_);  // its end of input ends it
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    close(output_);
  }
  StandInPortal(const StandInPortal&) = delete;
  StandInPortal& operator=(const StandInPortal&) = delete;

  const std::string& address() const { return bus_.address(); }

  void send(const std::string& command) {
    const std::string line = command + "\n";
    EXPECT_EQ(write(commands_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }

  // Runs the default main context and reads the stand-in's lines until one satisfies `wanted` (a line seen before
  // counts too), or until `limit` has passed; false then.
  bool wait_for(const std::function<bool(const nlohmann::json&)>& wanted,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return run_until([&] {
      for (const auto& line : lines_) {
        if (wanted(line)) return true;
      }
      return false;
    }, limit);
  }

  // Runs the default main context, reading the stand-in's lines on the way, until `done` holds.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd ready{output_, POLLIN, 0};
      if (poll(&ready, 1, 5) > 0) read_lines();
    }
  }

  // The calls made of the stand-in, in order, by name ("GlobalShortcuts.BindShortcuts").
  std::vector<nlohmann::json> calls(const std::string& name = {}) const {
    std::vector<nlohmann::json> found;
    for (const auto& line : lines_) {
      if (line.contains("call") && (name.empty() || line["call"] == name)) found.push_back(line);
    }
    return found;
  }
  const std::vector<nlohmann::json>& lines() const { return lines_; }

 private:
  void read_lines() {
    char buffer[4096];
    const ssize_t got = read(output_, buffer, sizeof buffer);
    if (got <= 0) return;
    pending_.append(buffer, static_cast<size_t>(got));
    for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      auto line = nlohmann::json::parse(pending_.substr(0, end), nullptr, false);
      if (line.is_object()) lines_.push_back(std::move(line));
      pending_.erase(0, end + 1);
    }
  }

  PrivateSessionBus bus_;
  pid_t pid_ = 0;
  int commands_ = -1;
  int output_ = -1;
  std::string pending_;
  std::vector<nlohmann::json> lines_;
};

}  // namespace murmelo::platform
