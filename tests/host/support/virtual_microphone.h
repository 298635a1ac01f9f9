// A PulseAudio server of the test's own, in a fresh runtime folder, with virtual microphones: what is played into
// sink "<name>-sink" is what source "<name>" hears. The server and its players end with the object, also when the
// test fails.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shared/temp_dir.h"

extern char** environ;

namespace murmelo::testing {

// A child process ended (SIGTERM, then waited for) with the object.
class Child {
 public:
  explicit Child(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// One virtual microphone and what it hears: a 440-Hz tone at `amplitude` (0: silence).
struct VirtualMicrophone {
  std::string name;
  double amplitude = 0;
};

class VirtualMicrophones {
 public:
  // Points this process's PulseAudio clients at the new server (the variables libpulse reads), starts it with
  // the microphones and plays into each for `seconds`. A null sink renders, so its microphone hears, only as
  // often as its players ask, and takes up to its 2-s block to follow a player that asks more often: the players
  // ask every 20 ms, and the microphones are ready once they follow.
  explicit VirtualMicrophones(const std::vector<VirtualMicrophone>& microphones, double seconds = 20) {
    setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", folder_.path().c_str(), 1);
    std::vector<std::string> command{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                     "-L", "module-native-protocol-unix"};
    for (const auto& microphone : microphones) {
      const std::string& name = microphone.name;
      command.insert(command.end(), {"-L", "module-null-sink sink_name=" + name + "-sink", "-L",
                                     "module-remap-source master=" + name + "-sink.monitor source_name=" + name});
    }
    server_ = std::make_unique<Child>(command);
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
         std::chrono::steady_clock::now() < deadline && !server_ready();) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!server_ready()) return;
    for (const auto& microphone : microphones) players_.push_back(play(microphone, seconds));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ready_ = true;
  }

  bool ready() const { return ready_; }

  // Makes microphone `name` the one the system records by default; whether that worked.
  bool make_default(const std::string& name) {
    return std::system(("pactl set-default-source " + name).c_str()) == 0;
  }

  // Takes microphone `name` away, as when it is unplugged; whether that worked.
  bool remove(const std::string& name) {
    const std::string unload = "pactl unload-module $(pactl list short modules | awk '$NF == \"source_name=" +
                               name + "\" {print $1}')";
    return std::system(unload.c_str()) == 0;
  }

 private:
  static bool server_ready() { return std::system("pactl info >/dev/null 2>&1") == 0; }

  std::unique_ptr<Child> play(const VirtualMicrophone& microphone, double seconds) {
    constexpr int kRate = 16000;
    constexpr double kHz = 440;
    std::string pcm;
    for (int i = 0; i < static_cast<int>(seconds * kRate); ++i) {
      const auto value = static_cast<int16_t>(microphone.amplitude * 32767 * std::sin(2 * M_PI * kHz * i / kRate));
      pcm.push_back(static_cast<char>(value & 0xFF));
      pcm.push_back(static_cast<char>((value >> 8) & 0xFF));
    }
    const auto file = folder_ / (microphone.name + ".raw");
    write_file(file, pcm);
    return std::make_unique<Child>(std::vector<std::string>{"pacat", "--playback", "--device=" + microphone.name + "-sink",
                                                            "--format=s16le", "--rate=16000", "--channels=1",
                                                            "--latency-msec=20", file.string()});
  }

  TempDir folder_;
  std::unique_ptr<Child> server_;
  std::vector<std::unique_ptr<Child>> players_;
  bool ready_ = false;
};

}  // namespace murmelo::testing
