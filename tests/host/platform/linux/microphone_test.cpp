#include "platform/microphone.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "support/virtual_microphone.h"

namespace murmelo::platform {
namespace {

using namespace std::chrono_literals;
using testing::VirtualMicrophones;

double rms(const std::vector<int16_t>& samples, size_t from) {
  double sum = 0;
  for (size_t i = from; i < samples.size(); ++i) sum += (samples[i] / 32768.0) * (samples[i] / 32768.0);
  return samples.size() > from ? std::sqrt(sum / static_cast<double>(samples.size() - from)) : 0;
}

// What the level callback saw, written on the capture thread.
struct Levels {
  std::mutex guard;
  std::vector<float> seen;
  MicrophoneEvents events(std::function<void(const std::string&)> lost = nullptr) {
    return {[this](float level) {
              std::lock_guard lock(guard);
              seen.push_back(level);
            },
            std::move(lost)};
  }
};

TEST(HostMicrophone, ListsTheMicrophonesByStableNameWithoutTheOutputsMonitors) {
  VirtualMicrophones pulse({{"talk", 0.5}, {"quiet", 0}});
  ASSERT_TRUE(pulse.ready());
  auto listed = list_microphones();
  ASSERT_TRUE(listed) << listed.error();
  std::vector<std::string> ids;
  for (const auto& device : listed.value()) {
    ids.push_back(device.id);
    EXPECT_FALSE(device.label.empty()) << device.id;
    EXPECT_NE(device.label, device.id) << "the sound server's description, for people";
  }
  // The null sinks' monitors ("talk-sink.monitor") hear what is played, not a microphone.
  EXPECT_EQ(ids, (std::vector<std::string>{"talk", "quiet"}));
}

TEST(HostMicrophone, RecordsTheChosenMicrophoneWholeWithItsLevel) {
  VirtualMicrophones pulse({{"talk", 0.5}, {"quiet", 0}});
  ASSERT_TRUE(pulse.ready());
  ASSERT_TRUE(pulse.make_default("quiet"));
  const struct {
    std::string device;
    double rms_from, rms_to;
  } cases[] = {{"talk", 0.3, 0.4}, {"quiet", 0.0, 0.01}, {"", 0.0, 0.01}};  // "": the default
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    Levels levels;
    auto recording = start_microphone(c.device, levels.events());
    ASSERT_TRUE(recording) << recording.error();
    std::this_thread::sleep_for(1000ms);
    const RecordedAudio audio = recording.value()->stop();
    // As long as the recording lasted: the stop waits for audio still on its way.
    EXPECT_GE(audio.samples.size(), kMicrophoneRate * 98 / 100);
    EXPECT_LE(audio.samples.size(), kMicrophoneRate * 12 / 10);
    EXPECT_EQ(audio.lost_frames, 0u);
    EXPECT_FALSE(audio.source_lost);
    const double level = rms(audio.samples, kMicrophoneRate / 10);
    EXPECT_GE(level, c.rms_from);
    EXPECT_LE(level, c.rms_to);
    std::lock_guard lock(levels.guard);
    ASSERT_GE(levels.seen.size(), 15u);  // one about every 50 ms
    EXPECT_NEAR(levels.seen.back(), level, 0.05);
  }
}

TEST(HostMicrophone, AMissingMicrophoneIsAClearError) {
  VirtualMicrophones pulse({{"talk", 0.5}});
  ASSERT_TRUE(pulse.ready());
  auto recording = start_microphone("unplugged", {});
  ASSERT_FALSE(recording);
  EXPECT_EQ(recording.error(), std::string(kMicrophoneNotFound) + ": unplugged");
  EXPECT_EQ(recording.error_code(), kMicrophoneNotFoundCode);
  auto checked = check_microphone("unplugged");
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), std::string(kMicrophoneNotFound) + ": unplugged");
  EXPECT_EQ(checked.error_code(), kMicrophoneNotFoundCode);
  EXPECT_TRUE(check_microphone("talk"));
  EXPECT_TRUE(check_microphone(""));
}

TEST(HostMicrophone, WithoutASoundServerThereIsNoMicrophone) {
  testing::TempDir empty;
  setenv("XDG_RUNTIME_DIR", empty.path().c_str(), 1);
  setenv("PULSE_RUNTIME_PATH", empty.path().c_str(), 1);
  setenv("PULSE_SERVER", ("unix:" + (empty / "none").string()).c_str(), 1);
  auto recording = start_microphone("", {});
  ASSERT_FALSE(recording);
  EXPECT_EQ(recording.error().rfind(kMicrophoneNotFound, 0), 0u) << recording.error();
  EXPECT_EQ(recording.error_code(), kMicrophoneNotFoundCode);
  unsetenv("PULSE_SERVER");
}

TEST(HostMicrophone, AMicrophoneThatGoesAwayKeepsTheRecordingSoFarAndSaysSo) {
  VirtualMicrophones pulse({{"talk", 0.5}});
  ASSERT_TRUE(pulse.ready());
  std::atomic<int> lost_calls = 0;
  Levels levels;
  auto recording = start_microphone("talk", levels.events([&](const std::string&) { ++lost_calls; }));
  ASSERT_TRUE(recording) << recording.error();
  std::this_thread::sleep_for(700ms);
  ASSERT_TRUE(pulse.remove("talk"));
  for (auto deadline = std::chrono::steady_clock::now() + 5s; lost_calls == 0 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(lost_calls, 1);
  const RecordedAudio audio = recording.value()->stop();
  EXPECT_TRUE(audio.source_lost);
  EXPECT_GE(audio.samples.size(), kMicrophoneRate / 2);
  EXPECT_GE(rms(audio.samples, kMicrophoneRate / 10), 0.3);
}

}  // namespace
}  // namespace murmelo::platform
