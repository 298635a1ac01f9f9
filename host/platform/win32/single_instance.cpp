// One instance per user session: a named mutex tells whether the program runs already; the running one keeps a
// hidden window whose class name carries the identifier, and a second launch sends it its working folder and
// arguments as JSON in WM_COPYDATA.
#include "platform/single_instance.h"

#include <windows.h>

#include <chrono>
#include <deque>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/win32/unique_handle.h"
#include "base/win32/wide_text.h"
#include "platform/win32/message_window.h"

namespace murmelo::platform {
namespace {

constexpr ULONG_PTR kHandOverTag = 0x4d524d4c;  // "MRML"
// A launch waits 3 s for the running instance's window to appear, and as long again for it to take the hand-over.
constexpr int kFindAttempts = 30;
constexpr auto kBetweenFindAttempts = std::chrono::milliseconds(100);
constexpr UINT kSendTimeoutMs = 3000;

std::wstring window_class_for(const std::string& app_id) { return to_wide("MurmeloInstance-" + app_id); }

std::string encode(const SecondLaunch& launch) {
  return nlohmann::json{{"arguments", launch.arguments}, {"workingDirectory", launch.working_directory}}.dump();
}

std::optional<SecondLaunch> decode(std::string_view bytes) {
  try {
    const auto json = nlohmann::json::parse(bytes);
    return SecondLaunch{json.at("workingDirectory").get<std::string>(),
                        json.at("arguments").get<std::vector<std::string>>()};
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

class PrimaryInstance : public SingleInstance {
 public:
  explicit PrimaryInstance(UniqueHandle mutex) : mutex_(std::move(mutex)) {}

  Status listen(const std::string& app_id) {
    const std::wstring class_name = window_class_for(app_id);
    auto window = HiddenWindow::create(class_name.c_str(), [this](UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
      if (message != WM_COPYDATA) return std::nullopt;
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      if (data->dwData != kHandOverTag) return FALSE;
      auto launch = decode({static_cast<const char*>(data->lpData), data->cbData});
      if (launch) deliver(std::move(*launch));
      return TRUE;
    });
    if (!window) return fail(window.error());
    window_ = std::move(window).value();
    return done();
  }

  void on_second_launch(std::function<void(SecondLaunch)> callback) override {
    callback_ = std::move(callback);
    while (!waiting_.empty()) {
      auto launch = std::move(waiting_.front());
      waiting_.pop_front();
      callback_(std::move(launch));
    }
  }

 private:
  // WM_COPYDATA arrives on the thread that made the window, the event-loop thread.
  void deliver(SecondLaunch launch) {
    if (callback_) {
      callback_(std::move(launch));
    } else {
      waiting_.push_back(std::move(launch));
    }
  }

  UniqueHandle mutex_;
  std::unique_ptr<HiddenWindow> window_;
  std::function<void(SecondLaunch)> callback_;
  std::deque<SecondLaunch> waiting_;
};

// Called only while another instance holds the mutex, so every failure here is one that does not answer.
Status hand_over(const std::string& app_id, const SecondLaunch& self) {
  const std::wstring class_name = window_class_for(app_id);
  const std::string payload = encode(self);
  // The running instance may still be starting and not have its window yet.
  for (int attempt = 0; attempt < kFindAttempts; ++attempt) {
    if (HWND running = FindWindowW(class_name.c_str(), nullptr)) {
      COPYDATASTRUCT data{kHandOverTag, static_cast<DWORD>(payload.size()), const_cast<char*>(payload.data())};
      DWORD_PTR answer = 0;
      if (SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                              kSendTimeoutMs, &answer) && answer == TRUE)
        return done();
      return fail(kInstanceDoesNotAnswer,
                  "the running instance did not take the hand-over: " + describe_system_error(GetLastError()));
    }
    std::this_thread::sleep_for(kBetweenFindAttempts);
  }
  return fail(kInstanceDoesNotAnswer, "another instance holds the lock but has no window to hand over to");
}

std::wstring mutex_name(const std::string& app_id) { return to_wide("Local\\" + app_id + ".instance"); }

}  // namespace

Result<bool> hand_over_to_running_instance(const std::string& app_id, const SecondLaunch& self) {
  UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, mutex_name(app_id).c_str()));
  if (!mutex) return false;
  if (auto handed = hand_over(app_id, self); !handed) return handed.failure();
  return true;
}

Result<InstanceClaim> claim_single_instance(const std::string& app_id, const SecondLaunch& self) {
  // "Local\" is the user's logon session.
  UniqueHandle mutex(CreateMutexW(nullptr, FALSE, mutex_name(app_id).c_str()));
  if (!mutex) return fail("CreateMutex: " + describe_system_error(GetLastError()));
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    if (auto handed = hand_over(app_id, self); !handed) return handed.failure();
    return InstanceClaim{};
  }
  auto primary = std::make_unique<PrimaryInstance>(std::move(mutex));
  if (auto listening = primary->listen(app_id); !listening) return fail(listening.error());
  return InstanceClaim{std::move(primary)};
}

}  // namespace murmelo::platform
