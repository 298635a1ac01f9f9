// The real WebView2 page view against the stand-in runtime (the test's own WebView2Loader.dll): the page served
// from memory under its origin, the bridge over web messages, permissions, crash recovery, focus, size and the
// failures that end start-up with what to do.
#include "platform/win32/page_view.h"

#include <gtest/gtest.h>
#include <windows.h>  // first: WebView2.h needs its types

#include <WebView2.h>

#include <algorithm>
#include <array>

#include "platform/ui_thread.h"
#include "webview2_stand_in.h"
#include "win32_test_support.h"

namespace murmelo::platform {
namespace {

using testing::StandInResponse;
using testing::wait_until;

constexpr std::uint8_t kIndex[] = {'<', 'p', '>', 'h', 'i'};
constexpr std::uint8_t kScript[] = {'o', 'k', '(', ')'};
const std::array<EmbeddedFile, 2> kFiles{{{"index.html", kIndex}, {"modules/app.js", kScript}}};
constexpr char kPolicy[] = "default-src 'self'";

testing::WebView2StandIn& stand_in() {
  static testing::WebView2StandIn* control = [] {
    // The same module the page view loads: the loader beside the test program.
    HMODULE loader = LoadLibraryW((*executable_folder() / "WebView2Loader.dll").c_str());
    auto access = reinterpret_cast<WebView2StandInAccess>(
        reinterpret_cast<void*>(GetProcAddress(loader, "webview2_stand_in")));
    return access != nullptr ? access() : nullptr;
  }();
  if (control == nullptr) ADD_FAILURE() << "the stand-in WebView2Loader.dll is not beside the test program";
  return *control;
}

std::vector<std::string> calls_starting(const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& call : stand_in().calls())
    if (call.starts_with(prefix)) found.push_back(call.substr(prefix.size()));
  return found;
}

// A plain parent window and the page view in it, made as the capsule makes its own.
class PageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(init_ui());
    stand_in().reset(S_OK, S_OK);
    parent_ = CreateWindowExW(0, L"STATIC", L"page", WS_POPUP, 0, 0, 200, 60, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    auto view = create_page_view_with(parent_, {"murmelo", "app", "index.html", kPolicy, kFiles},
                                      [this](const std::string& url) { opened_.push_back(url); });
    ASSERT_TRUE(view) << view.error();
    view_ = std::move(view).value();
  }
  void TearDown() override {
    view_.reset();
    if (parent_ != nullptr) DestroyWindow(parent_);
  }

  HWND parent_ = nullptr;
  std::unique_ptr<WindowPageView> view_;
  std::vector<std::string> opened_;
};

std::string header(const StandInResponse& response, const std::string& name) {
  const std::string key = name + ": ";
  const auto at = response.headers.find(key);
  if (at == std::string::npos) return "(none)";
  const auto end = response.headers.find("\r\n", at);
  return response.headers.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

TEST_F(PageViewTest, ServesThePageFromMemoryUnderItsOriginAndKeepsToIt) {
  EXPECT_EQ(calls_starting("AddWebResourceRequestedFilter "), (std::vector<std::string>{"https://app.murmelo/* 0"}));
  view_->load();
  EXPECT_EQ(calls_starting("Navigate "), (std::vector<std::string>{"https://app.murmelo/index.html"}));

  const struct {
    const char* uri;
    int status;
    const char* type;
    std::string body;
  } cases[] = {
      {"https://app.murmelo/index.html", 200, "text/html; charset=utf-8", "<p>hi"},
      {"https://app.murmelo/", 200, "text/html; charset=utf-8", "<p>hi"},
      {"https://app.murmelo/modules/app.js?v=2", 200, "text/javascript; charset=utf-8", "ok()"},
      {"https://app.murmelo/missing.js", 404, "(none)", ""},
      {"https://app.murmelo/../index.html", 404, "(none)", ""},
      {"https://elsewhere.example/index.html", 403, "(none)", ""},
  };
  for (const auto& c : cases) {
    const StandInResponse response = stand_in().request_resource(c.uri);
    ASSERT_TRUE(response.answered) << c.uri;
    EXPECT_EQ(response.status, c.status) << c.uri;
    EXPECT_EQ(header(response, "Content-Type"), c.type) << c.uri;
    EXPECT_EQ(response.body, c.body) << c.uri;
    EXPECT_EQ(header(response, "Content-Security-Policy"), c.status == 200 ? kPolicy : "(none)") << c.uri;
  }

  const struct {
    const char* uri;
    bool cancelled;
  } navigations[] = {
      {"https://app.murmelo/index.html", false},
      {"https://murmelo.app/account", true},
      {"http://127.0.0.1:8787/", true},
      {"file:///C:/windows/win.ini", true},
      {"HTTPS://murmelo.app/", true},
  };
  for (const auto& n : navigations) EXPECT_EQ(stand_in().start_navigation(n.uri), n.cancelled) << n.uri;
  // Only the https link went to the user's browser; the rest were refused.
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://murmelo.app/account"}));
}

TEST_F(PageViewTest, RequestsAreAnsweredByIdAndEventsReachThePageInOrder) {
  Answer later;  // a job's answer, given after the requests behind it were answered
  view_->set_bridge_handler(
      [&later](BridgeCall kind, std::string_view name, const nlohmann::json& args, Answer answer) {
        if (name == "later") return void(later = std::move(answer));
        if (name == "fail") return answer(fail("the microphone is busy"));
        answer(nlohmann::json{{"window", kind == BridgeCall::kWindow}, {"name", name}, {"args", args}});
      });
  const auto scripts = calls_starting("AddScriptToExecuteOnDocumentCreated ");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("window.chrome.webview.postMessage"), std::string::npos);
  EXPECT_NE(scripts[0].find("__MURMELO__"), std::string::npos);

  const auto request = [](int id, const char* kind, const char* name) {
    return nlohmann::json{{"channel", "murmelo"},
                          {"id", id},
                          {"message", nlohmann::json{{"kind", kind}, {"name", name}, {"args", {{"n", id}}}}.dump()}}
        .dump();
  };
  stand_in().post_web_message(request(7, "command", "later"));
  stand_in().post_web_message(request(9, "command", "second"));
  stand_in().post_web_message(request(8, "window", "first"));
  stand_in().post_web_message(request(10, "command", "fail"));
  stand_in().post_web_message(R"({"channel":"other","id":11,"message":"not the bridge's"})");
  stand_in().post_web_message("not an envelope");

  ASSERT_TRUE(later);
  later(nlohmann::json("pasted"));
  std::vector<nlohmann::json> replies;
  for (const auto& text : calls_starting("PostWebMessageAsJson ")) replies.push_back(nlohmann::json::parse(text));
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0]["id"], 9);
  EXPECT_EQ(nlohmann::json::parse(replies[0]["answer"].get<std::string>()),
            (nlohmann::json{{"ok", {{"window", false}, {"name", "second"}, {"args", {{"n", 9}}}}}}));
  EXPECT_EQ(replies[1]["id"], 8);
  EXPECT_EQ(nlohmann::json::parse(replies[1]["answer"].get<std::string>())["ok"]["window"], true);
  EXPECT_EQ(replies[2]["id"], 10);
  EXPECT_EQ(nlohmann::json::parse(replies[2]["answer"].get<std::string>()),
            (nlohmann::json{{"error", {{"code", "failed"}, {"message", "the microphone is busy"}}}}));
  EXPECT_EQ(replies[3]["id"], 7);
  EXPECT_EQ(nlohmann::json::parse(replies[3]["answer"].get<std::string>()), (nlohmann::json{{"ok", "pasted"}}));

  for (int i = 0; i < 5; ++i) view_->emit("tick", {{"n", i}});
  ASSERT_TRUE(wait_until([] { return calls_starting("ExecuteScript ").size() == 5; }));
  const auto events = calls_starting("ExecuteScript ");
  for (int i = 0; i < 5; ++i) {
    EXPECT_NE(events[static_cast<size_t>(i)].find(R"("tick", {"n":)" + std::to_string(i) + "})"), std::string::npos)
        << events[static_cast<size_t>(i)];
  }
}

TEST_F(PageViewTest, GrantsTheMicrophoneWithoutAPromptAndRefusesEverythingElse) {
  EXPECT_EQ(stand_in().request_permission(COREWEBVIEW2_PERMISSION_KIND_MICROPHONE), COREWEBVIEW2_PERMISSION_STATE_ALLOW);
  for (const auto kind : {COREWEBVIEW2_PERMISSION_KIND_CAMERA, COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION,
                          COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ,
                          COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION}) {
    EXPECT_EQ(stand_in().request_permission(kind), COREWEBVIEW2_PERMISSION_STATE_DENY) << kind;
  }
}

TEST_F(PageViewTest, AFailedRendererReloadsThePage) {
  stand_in().fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  EXPECT_EQ(calls_starting("Reload").size(), 1u);
  stand_in().fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
  EXPECT_EQ(calls_starting("Reload").size(), 2u);
  stand_in().complete_navigation(false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);  // logged, not fatal
  EXPECT_EQ(calls_starting("unimplemented slot").size(), 0u);
}

TEST_F(PageViewTest, KeepsATransparentBackgroundFollowsItsWindowAndTakesTheFocusInside) {
  EXPECT_EQ(calls_starting("put_DefaultBackgroundColor "), (std::vector<std::string>{"0 0 0 0"}));
  EXPECT_EQ(calls_starting("put_Bounds ").back(), "0 0 200 60");
  SetWindowPos(parent_, nullptr, 0, 0, 320, 90, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  view_->fit_to_parent();
  EXPECT_EQ(calls_starting("put_Bounds ").back(), "0 0 320 90");
  view_->focus_page();
  EXPECT_EQ(calls_starting("MoveFocus "), (std::vector<std::string>{"0"}));  // programmatic
  EXPECT_EQ(calls_starting("Settings.put_AreDevToolsEnabled "), (std::vector<std::string>{"0"}));
}

// The capsule's own path to the focus (focus_modal_on, the tray's Show and a second launch all end in set_focus)
// puts the keyboard into the web view, and its resize reaches the view.
TEST(PageViewInCapsule, SetFocusMovesTheFocusIntoTheWebViewAndResizingFollows) {
  ASSERT_TRUE(init_ui());
  stand_in().reset(S_OK, S_OK);
  auto capsule = create_capsule_window_with({"Tolvar", {80, 46}}, [](HWND parent) {
    return create_page_view_with(parent, {"murmelo", "app", "index.html", kPolicy, kFiles}, nullptr);
  });
  ASSERT_TRUE(capsule) << capsule.error();
  capsule.value()->show();
  ASSERT_TRUE(capsule.value()->set_size({150, 50}));
  EXPECT_EQ(calls_starting("put_Bounds ").back(), "0 0 150 50");
  capsule.value()->set_activating(true);
  ASSERT_TRUE(capsule.value()->set_focus());
  EXPECT_EQ(calls_starting("MoveFocus ").size(), 1u);
}

TEST(PageViewFailures, TheMissingRuntimeSaysWhatToInstallAndOtherFailuresKeepTheirHresult) {
  ASSERT_TRUE(init_ui());
  const HWND parent = CreateWindowExW(0, L"STATIC", L"page", WS_POPUP, 0, 0, 80, 40, nullptr, nullptr, nullptr, nullptr);
  const struct {
    HRESULT environment;
    HRESULT controller;
    const char* error;
  } cases[] = {
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), S_OK, "the Microsoft Edge WebView2 Runtime is not installed: install"},
      {E_ACCESSDENIED, S_OK, "the web view could not start: "},
      {S_OK, E_OUTOFMEMORY, "the web view could not start: "},
  };
  for (const auto& c : cases) {
    stand_in().reset(c.environment, c.controller);
    auto view = create_page_view_with(parent, {"murmelo", "app", "index.html", kPolicy, kFiles}, nullptr);
    ASSERT_FALSE(view);
    EXPECT_TRUE(view.error().starts_with(c.error)) << view.error();
  }
  DestroyWindow(parent);
}

}  // namespace
}  // namespace murmelo::platform
