// The microphone commands as the page calls them, against a real PulseAudio server (so here, with the Linux
// backend, rather than beside the portable service tests).
#include "services/microphone_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "core/base64.h"
#include "platform/microphone.h"
#include "support/virtual_microphone.h"

namespace murmelo::services {
namespace {

using namespace std::chrono_literals;
using testing::VirtualMicrophones;

struct Events {
  std::mutex guard;
  std::vector<std::pair<std::string, nlohmann::json>> seen;
  MicrophoneEventSink sink() {
    return [this](std::string_view event, const nlohmann::json& payload) {
      std::lock_guard lock(guard);
      seen.emplace_back(std::string(event), payload);
    };
  }
  size_t count(const std::string& event) {
    std::lock_guard lock(guard);
    return static_cast<size_t>(std::count_if(seen.begin(), seen.end(), [&](const auto& e) { return e.first == event; }));
  }
};

// One virtual microphone, "talk", and the commands with their events recorded.
class MicrophoneCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pulse.ready());
    add_microphone_commands(table, events.sink());
  }

  VirtualMicrophones pulse{{{"talk", 0.5}}};
  Events events;
  CommandTable table;
};

TEST_F(MicrophoneCommands, ARecordingIsReadBackAsOneWavFileInParts) {
  EXPECT_EQ(table.invoke("host_records_microphone", nlohmann::json::object()).value(), true);
  EXPECT_EQ(table.invoke("stop_microphone", nlohmann::json::object()).error(), "no recording runs");

  ASSERT_TRUE(table.invoke("start_microphone", {{"device", "talk"}}));
  std::this_thread::sleep_for(1500ms);
  auto stopped = table.invoke("stop_microphone", nlohmann::json::object());
  ASSERT_TRUE(stopped) << stopped.error();
  const auto& answer = stopped.value();
  EXPECT_NEAR(answer["durationMs"].get<double>(), 1500, 150);
  EXPECT_EQ(answer["lostMs"], 0);
  EXPECT_EQ(answer["sourceLost"], false);
  ASSERT_EQ(answer["parts"], 1);
  EXPECT_GE(events.count("microphone-level"), 20u);

  auto part = table.invoke("read_recording", {{"part", 0}});
  ASSERT_TRUE(part) << part.error();
  const auto wav = base64_decode(part.value().get<std::string>());
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->substr(0, 4), "RIFF");
  EXPECT_NEAR(static_cast<double>(wav->size()), 44 + answer["durationMs"].get<double>() * 32, 32);
  EXPECT_EQ(table.invoke("read_recording", {{"part", 1}}).error(), "no such part of the recording");
}

TEST_F(MicrophoneCommands, AMissingOrLostMicrophoneIsToldToThePage) {
  const std::string not_found = std::string(platform::kMicrophoneNotFound) + ": unplugged";
  for (const char* command : {"check_microphone", "start_microphone"}) {
    const auto refused = table.invoke(command, {{"device", "unplugged"}});
    EXPECT_EQ(refused.error(), not_found) << command;
    EXPECT_EQ(refused.error_code(), platform::kMicrophoneNotFoundCode) << command;
  }
  EXPECT_TRUE(table.invoke("check_microphone", {{"device", ""}}));

  ASSERT_TRUE(table.invoke("start_microphone", {{"device", "talk"}}));
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(pulse.remove("talk"));
  for (auto deadline = std::chrono::steady_clock::now() + 5s;
       events.count("microphone-lost") == 0 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(events.count("microphone-lost"), 1u);
  auto stopped = table.invoke("stop_microphone", nlohmann::json::object());
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(stopped.value()["sourceLost"], true);
  EXPECT_GE(stopped.value()["durationMs"].get<double>(), 400);
}

}  // namespace
}  // namespace murmelo::services
