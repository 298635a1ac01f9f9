// The page in WebView2, written against the SDK's documented COM API (WebView2.h). The bridge object comes from a
// script run on every document's creation; the page's requests travel as web messages and are answered with a
// web message carrying the same id; host events are scripts posted to the view. The page's files are served from
// the program's memory under a private https origin, so no file touches the disk.
#include <windows.h>  // first: the other system headers need its types
#include <shlwapi.h>

#include <WebView2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>

#include "core/bridge_script.h"
#include "core/log.h"
#include "platform/app_paths.h"
#include "platform/ui_thread.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/page_view.h"
#include "platform/win32/wide_text.h"

namespace murmelo::platform {
namespace {

// Hosts a WebView2 control inside a parent window and connects its page to the program. Creation
// runs through two chained asynchronous callbacks, environment then controller, while create()
// pumps messages until one of them records an outcome. configure() then installs the startup
// script and the event handlers, so they are in place before load() navigates. After that, page
// messages go through on_message to a sink or to the bridge handler, file requests are answered by
// serve(), and host events reach the page through emit().
constexpr char kBridgeChannel[] = "murmelo";
constexpr auto kCreationLimit = std::chrono::seconds(30);

// Requests carry an id; the host's reply message carries it back, and the transport resolves that request.
constexpr char kTransport[] = R"JS((() => {
  const pending = new Map();
  let next = 0;
  window.chrome.webview.addEventListener('message', (event) => {
    const reply = event.data;
    const resolve = reply && pending.get(reply.id);
    if (!resolve) return;
    pending.delete(reply.id);
    resolve(reply.answer);
  });
  return (message) => new Promise((resolve) => {
    const id = ++next;
    pending.set(id, resolve);
    window.chrome.webview.postMessage(JSON.stringify({ channel: 'murmelo', id, message }));
  });
})())JS";

// One COM callback object for one WebView2 handler interface, around a function.
template <class Interface, class... Args>
class Callback : public Interface {
 public:
  // The object keeps only a reference to the iid, so pass one that outlives it, such as the SDK's
  // global IID constants.
  Callback(const IID& iid, std::function<HRESULT(Args...)> function) : iid_(iid), function_(std::move(function)) {}
  virtual ~Callback() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    // One handler interface plus IUnknown is all this object answers to; COM requires the out
    // pointer to be null on refusal.
    if (riid != IID_IUnknown && riid != iid_) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the object may be gone by the time it is returned.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  const IID& iid_;
  std::function<HRESULT(Args...)> function_;
  // Starts at 1 for the creator; callback() stores the new pointer directly, without another
  // AddRef.
  std::atomic<ULONG> references_{1};
};

template <class Interface, class... Args>
ComPtr<Interface> callback(const IID& iid, std::function<HRESULT(Args...)> function) {
  ComPtr<Interface> handler;
  *handler.put() = new Callback<Interface, Args...>(iid, std::move(function));
  return handler;
}

// Takes over a string that WebView2 allocated: copies it, then frees it with the COM allocator.
// Null gives an empty string, and CoTaskMemFree accepts null.
std::wstring take_co_string(LPWSTR text) {
  std::wstring copy = text != nullptr ? text : L"";
  CoTaskMemFree(text);
  return copy;
}

// view_ and controller_ are empty until create() succeeds, so scripts, sinks' messages and
// navigation depend on that call coming first. create_page_view hands out a view only after it.
class WebView2PageView : public WindowPageView {
 public:
  WebView2PageView(HWND parent, PageSource source)
      : parent_(parent), source_(std::move(source)), alive_(std::make_shared<bool>(true)) {}
  ~WebView2PageView() override {
    *alive_ = false;
    // Close shuts the web view down at once; merely releasing our pointers would leave it running
    // while anything else held a reference. The pointer is empty if creation never got that far.
    if (controller_) controller_->Close();
  }

  // Creation is asynchronous; the window waits for it here, dispatching messages, before anything is added.
  Status create() {
    // E_PENDING marks "no answer yet": the wait loop below runs until a callback replaces it.
    HRESULT outcome = E_PENDING;
    // With no settings folder the path stays empty and null is passed below, which lets WebView2
    // choose its default data folder.
    const std::wstring user_data = settings_folder() ? (*settings_folder() / "WebView2").wstring() : std::wstring();
    auto on_controller = callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                  ICoreWebView2Controller*>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [this, &outcome](HRESULT result, ICoreWebView2Controller* controller) {
          if (SUCCEEDED(result) && controller != nullptr) {
            // The argument is only lent for the duration of the call, so a reference is added
            // before controller_ takes ownership. The environment below is handled the same way.
            controller->AddRef();
            controller_.reset(controller);
            // The view is fetched before the outcome is set, so a failure here also counts as a
            // failed creation.
            result = controller_->get_CoreWebView2(view_.put());
          }
          outcome = result;
          return S_OK;
        });
    auto on_environment = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                   ICoreWebView2Environment*>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [this, &outcome, &on_controller](HRESULT result, ICoreWebView2Environment* environment) {
          if (FAILED(result) || environment == nullptr) {
            // A success code without an environment must still end as a failure, hence E_FAIL.
            outcome = FAILED(result) ? result : E_FAIL;
            return S_OK;
          }
          environment->AddRef();
          environment_.reset(environment);
          const HRESULT started = environment_->CreateCoreWebView2Controller(parent_, on_controller.get());
          // If the request was not accepted, on_controller will not report anything, so the
          // failure is recorded here; otherwise the loop would wait until the deadline.
          if (FAILED(started)) outcome = started;
          return S_OK;
        });
    const HRESULT started = CreateCoreWebView2EnvironmentWithOptions(
        nullptr, user_data.empty() ? nullptr : user_data.c_str(), nullptr, on_environment.get());
    if (FAILED(started)) return fail("WebView2: " + describe_system_error(static_cast<unsigned long>(started)));

    const auto deadline = std::chrono::steady_clock::now() + kCreationLimit;
    MSG message;
    while (outcome == E_PENDING && std::chrono::steady_clock::now() < deadline) {
      // With no handles to wait for, WAIT_OBJECT_0 means that input has arrived. The 50 ms timeout
      // lets the loop check the deadline even when no message comes.
      if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT) != WAIT_OBJECT_0) continue;
      // Drains the whole queue, because the wait does not wake again for messages that an earlier
      // peek has already seen. Other windows and queued tasks of this thread run here too, before
      // create() has returned.
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    if (outcome == E_PENDING) return fail("WebView2: the web view did not start in time");
    if (FAILED(outcome)) return fail("WebView2: " + describe_system_error(static_cast<unsigned long>(outcome)));
    return configure();
  }

  void fit_to_parent() override {
    // Does nothing before the controller exists; configure() calls it again once it does.
    if (!controller_) return;
    RECT bounds;
    GetClientRect(parent_, &bounds);
    controller_->put_Bounds(bounds);
  }

  void set_bridge_handler(BridgeHandler handler) override { handler_ = std::move(handler); }

  void emit(std::string_view event, const nlohmann::json& payload) override {
    // The payload is serialised now, so the caller's object need not outlive the call. Invalid
    // UTF-8 is replaced rather than thrown as an exception.
    std::string script =
        bridge_event_script(event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    // The task may run after this view is gone. It therefore holds its own share of the alive flag
    // and touches the view only while the flag is true.
    post_to_ui_thread([this, alive = alive_, script = std::move(script)]() mutable {
      if (*alive) run_script(std::move(script));
    });
  }

  void run_script(std::string script) override { view_->ExecuteScript(to_wide(script).c_str(), nullptr); }

  void add_startup_script(std::string script) override {
    // Applies to documents created from now on and runs before their own scripts, so a script
    // meant for the first page must be added before load().
    view_->AddScriptToExecuteOnDocumentCreated(to_wide(script).c_str(), nullptr);
  }

  void add_message_sink(std::string name, std::function<void(std::string message)> sink) override {
    // A second sink under the same name replaces the first. One named like kBridgeChannel would
    // get nothing, since on_message treats that channel as a bridge request.
    sinks_[std::move(name)] = std::move(sink);
  }

  void load() override { view_->Navigate(to_wide(origin() + source_.entry).c_str()); }

 private:
  // The custom scheme of the page becomes a private https host: "murmelo://app/" is served as
  // "https://app.murmelo/", which WebView2 treats as a secure origin without any registration.
  std::string origin() const { return "https://" + source_.host + "." + source_.scheme + "/"; }

  Status configure() {
    ComPtr<ICoreWebView2Controller2> transparent;
    // Controller2 is a later interface; where the installed runtime lacks it, the page simply
    // keeps an opaque background.
    if (SUCCEEDED(controller_->QueryInterface(IID_ICoreWebView2Controller2,
                                              reinterpret_cast<void**>(transparent.put())))) {
      transparent->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
    }
    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(view_->get_Settings(settings.put()))) {
      settings->put_AreDevToolsEnabled(FALSE);
      settings->put_AreDefaultContextMenusEnabled(FALSE);
      settings->put_IsZoomControlEnabled(FALSE);
      settings->put_IsStatusBarEnabled(FALSE);
    }
    fit_to_parent();

    add_startup_script(bridge_script(kTransport));
    EventRegistrationToken token;
    // The temporary handler pointer ends with this statement; the view holds its own reference.
    // The three registrations share one token because none of them is ever removed.
    view_->add_WebMessageReceived(
        callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>(
            IID_ICoreWebView2WebMessageReceivedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
              LPWSTR text = nullptr;
              if (SUCCEEDED(args->TryGetWebMessageAsString(&text))) on_message(to_utf8(take_co_string(text)));
              return S_OK;
            })
            .get(),
        &token);

    const std::wstring filter = to_wide(origin() + "*");
    // Only requests matching this filter raise the event, so serve() can count on an address that
    // begins with origin().
    view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    view_->add_WebResourceRequested(
        callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                 ICoreWebView2WebResourceRequestedEventArgs*>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return serve(args); })
            .get(),
        &token);

    // The page stays on its own documents: every other address is refused rather than shown in the capsule.
    view_->add_NavigationStarting(
        callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
            IID_ICoreWebView2NavigationStartingEventHandler,
            [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
              LPWSTR uri = nullptr;
              if (FAILED(args->get_Uri(&uri))) return S_OK;
              const std::string address = to_utf8(take_co_string(uri));
              // origin() ends in a slash, so a longer host name that merely begins with the same
              // text does not match.
              if (!address.starts_with(origin())) {
                log_line("[page]", "navigation refused: " + address);
                args->put_Cancel(TRUE);
              }
              return S_OK;
            })
            .get(),
        &token);
    return done();
  }

  // {"channel": "murmelo" or a sink's name, "id": n, "message": text}
  void on_message(const std::string& text) {
    const nlohmann::json envelope = nlohmann::json::parse(text, nullptr, false);
    // Parsing without exceptions yields a discarded value for bad text, which is not an object and
    // ends here.
    if (!envelope.is_object() || !envelope.contains("channel") || !envelope["channel"].is_string()) return;
    const std::string channel = envelope["channel"];
    const std::string message = envelope.value("message", std::string());
    // kTransport spells this channel name out in its script, so the two must change together.
    // Messages for sinks get no reply, and those for an unknown channel are dropped.
    if (channel != kBridgeChannel) {
      if (auto sink = sinks_.find(channel); sink != sinks_.end()) sink->second(message);
      return;
    }
    // The answer is JSON text inside a JSON string, as in {"answer": "{\"ok\":true}", "id": 7}. A
    // missing id becomes 0, which matches no request because the transport counts from 1.
    const nlohmann::json reply{{"answer", answer(message)}, {"id", envelope.value("id", 0)}};
    view_->PostWebMessageAsJson(
        to_wide(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)).c_str());
  }

  // Turns a request into JSON text with a single key, "ok" or "error", so the page's promise
  // resolves in both cases and the script has to look at the key.
  std::string answer(const std::string& request) const {
    const auto error = [](std::string text) { return nlohmann::json{{"error", std::move(text)}}.dump(); };
    nlohmann::json message = nlohmann::json::parse(request, nullptr, false);
    if (!message.is_object() || !message.contains("kind") || !message["kind"].is_string() ||
        !message.contains("name") || !message["name"].is_string())
      return error("bridge: malformed request");
    if (!handler_) return error("bridge: the host is not ready");
    const std::string kind = message["kind"];
    if (kind != "window" && kind != "command") return error("bridge: unknown request kind '" + kind + "'");
    // Missing args reach the handler as an empty object, not as null.
    auto result = handler_(kind == "window" ? BridgeCall::kWindow : BridgeCall::kCommand,
                           message["name"].get<std::string>(), message.value("args", nlohmann::json::object()));
    if (!result) return error(result.error());
    return nlohmann::json{{"ok", result.value()}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }

  HRESULT serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    LPWSTR uri = nullptr;
    // Returning without a response leaves the request to WebView2's normal network handling.
    if (FAILED(args->get_Request(request.put())) || FAILED(request->get_Uri(&uri))) return S_OK;
    // Keeps the origin's last slash as the start of the path: with an origin of 20 characters the
    // cut is at 19, so "style.css?v=2" after the origin becomes "/style.css?v=2", then
    // "/style.css" once the query is removed.
    std::string path = to_utf8(take_co_string(uri)).substr(origin().size() - 1);
    path = path.substr(0, path.find_first_of("?#"));
    const EmbeddedFile* file = find_page_file(source_.files, path, source_.entry);

    ComPtr<IStream> body;
    std::wstring headers;
    // An unknown path keeps these values and is answered with an empty body and no headers.
    int status = 404;
    const wchar_t* reason = L"Not Found";
    if (file != nullptr) {
      // The bytes live in the program image; the stream keeps its own copy for WebView2's reader.
      body.reset(SHCreateMemStream(file->bytes.data(), static_cast<UINT>(file->bytes.size())));
      // The security policy is sent with each file served, and no-store keeps the response out of
      // the browser cache.
      headers = L"Content-Type: " + to_wide(page_mime_type(file->path)) + L"\r\nContent-Security-Policy: " +
                to_wide(source_.content_security_policy) + L"\r\nCache-Control: no-store";
      status = 200;
      reason = L"OK";
    }
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (SUCCEEDED(environment_->CreateWebResourceResponse(body.get(), status, reason, headers.c_str(),
                                                          response.put())))
      args->put_Response(response.get());
    return S_OK;
  }

  HWND parent_;
  PageSource source_;
  std::shared_ptr<bool> alive_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  BridgeHandler handler_;
  std::map<std::string, std::function<void(std::string)>> sinks_;
};

}  // namespace

// Call it on the thread that owns the parent window. A thread already in a single-threaded
// apartment passes, since S_FALSE counts as success; one in the multithreaded apartment is
// refused.
Result<std::unique_ptr<WindowPageView>> create_page_view(HWND parent, const PageSource& page) {
  // WebView2 runs its COM objects in the window thread's single-threaded apartment.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
    return fail("WebView2: COM cannot be started on the window's thread");
  auto view = std::make_unique<WebView2PageView>(parent, page);
  if (auto created = view->create(); !created) return fail(created.error());
  return std::unique_ptr<WindowPageView>(std::move(view));
}

}  // namespace murmelo::platform
