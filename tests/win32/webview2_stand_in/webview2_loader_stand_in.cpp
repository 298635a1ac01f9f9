// A stand-in for WebView2's loader and runtime, built as WebView2Loader.dll beside the test program, where the
// page view loads it. CreateCoreWebView2EnvironmentWithOptions hands out objects implementing the documented
// interfaces the page view uses (environment, controller, web view, settings, resource request and response, web
// message, permission request, process failure, navigation); each records its calls, and the test fires the
// events through the control object. Completions arrive later through the thread's message loop, as WebView2's do.
#include "com_object.h"

#include <deque>
#include <functional>
#include <optional>

#include "webview2_stand_in.h"

namespace murmelo::testing {
namespace {

std::vector<std::string> calls_made;

// Work for the message loop: a zero-delay thread timer runs one queued task when its WM_TIMER is dispatched.
std::deque<std::function<void()>> later_tasks;

void CALLBACK run_one_task(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  if (later_tasks.empty()) return;
  auto task = std::move(later_tasks.front());
  later_tasks.pop_front();
  task();
}

void run_later(std::function<void()> task) {
  later_tasks.push_back(std::move(task));
  SetTimer(nullptr, 0, 0, run_one_task);
}

// ---- event arguments ----

struct RequestData {
  std::wstring uri;
};
struct ResponseData {
  IStream* content = nullptr;
  int status = 0;
  std::wstring reason;
  std::wstring headers;
};
struct ResourceRequestedData {
  ICoreWebView2WebResourceRequest* request = nullptr;
  ICoreWebView2WebResourceResponse* response = nullptr;
};
struct TextData {
  std::wstring text;
};
struct PermissionData {
  COREWEBVIEW2_PERMISSION_KIND kind;
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};
struct NavigationStartingData {
  std::wstring uri;
  BOOL cancel = FALSE;
};
struct NavigationCompletedData {
  BOOL succeeded;
  COREWEBVIEW2_WEB_ERROR_STATUS status;
};
struct ProcessFailedData {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

HRESULT STDMETHODCALLTYPE request_get_uri(void* self, LPWSTR* uri) {
  *uri = co_string(data_of<RequestData>(self).uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE request_get_method(void*, LPWSTR* method) {
  *method = co_string(L"GET");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE resource_get_request(void* self, ICoreWebView2WebResourceRequest** request) {
  auto* held = data_of<ResourceRequestedData>(self).request;
  ICoreWebView2WebResourceRequest_AddRef(held);
  *request = held;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE resource_put_response(void* self, ICoreWebView2WebResourceResponse* response) {
  auto& data = data_of<ResourceRequestedData>(self);
  if (response != nullptr) ICoreWebView2WebResourceResponse_AddRef(response);
  if (data.response != nullptr) ICoreWebView2WebResourceResponse_Release(data.response);
  data.response = response;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE resource_get_context(void*, COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
  *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE message_as_string(void* self, LPWSTR* text) {
  *text = co_string(data_of<TextData>(self).text);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE message_source(void*, LPWSTR* source) {
  *source = co_string(L"https://app.murmelo/index.html");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE permission_get_kind(void* self, COREWEBVIEW2_PERMISSION_KIND* kind) {
  *kind = data_of<PermissionData>(self).kind;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE permission_get_state(void* self, COREWEBVIEW2_PERMISSION_STATE* state) {
  *state = data_of<PermissionData>(self).state;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE permission_put_state(void* self, COREWEBVIEW2_PERMISSION_STATE state) {
  data_of<PermissionData>(self).state = state;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE permission_get_uri(void*, LPWSTR* uri) {
  *uri = co_string(L"https://app.murmelo/index.html");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE navigation_get_uri(void* self, LPWSTR* uri) {
  *uri = co_string(data_of<NavigationStartingData>(self).uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE navigation_put_cancel(void* self, BOOL cancel) {
  data_of<NavigationStartingData>(self).cancel = cancel;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE navigation_get_cancel(void* self, BOOL* cancel) {
  *cancel = data_of<NavigationStartingData>(self).cancel;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE completed_get_success(void* self, BOOL* succeeded) {
  *succeeded = data_of<NavigationCompletedData>(self).succeeded;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE completed_get_status(void* self, COREWEBVIEW2_WEB_ERROR_STATUS* status) {
  *status = data_of<NavigationCompletedData>(self).status;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE failed_get_kind(void* self, COREWEBVIEW2_PROCESS_FAILED_KIND* kind) {
  *kind = data_of<ProcessFailedData>(self).kind;
  return S_OK;
}

// ---- the web view's settings ----

#define RECORD_SETTING(name)                                           \
  HRESULT STDMETHODCALLTYPE settings_##name(void*, BOOL value) {       \
    record_call("Settings." #name " " + std::to_string(value));        \
    return S_OK;                                                       \
  }
RECORD_SETTING(put_AreDevToolsEnabled)
RECORD_SETTING(put_AreDefaultContextMenusEnabled)
RECORD_SETTING(put_IsZoomControlEnabled)
RECORD_SETTING(put_IsStatusBarEnabled)
RECORD_SETTING(put_IsScriptEnabled)
RECORD_SETTING(put_IsWebMessageEnabled)
RECORD_SETTING(put_AreDefaultScriptDialogsEnabled)
RECORD_SETTING(put_AreHostObjectsAllowed)
RECORD_SETTING(put_IsBuiltInErrorPageEnabled)

// ---- the web view, its controller and its environment ----

// The handlers the page view registered, one per event; a later registration replaces an earlier one.
struct Handlers {
  ICoreWebView2WebResourceRequestedEventHandler* resource = nullptr;
  ICoreWebView2WebMessageReceivedEventHandler* message = nullptr;
  ICoreWebView2NavigationStartingEventHandler* starting = nullptr;
  ICoreWebView2NavigationCompletedEventHandler* completed = nullptr;
  ICoreWebView2PermissionRequestedEventHandler* permission = nullptr;
  ICoreWebView2ProcessFailedEventHandler* failed = nullptr;
};

struct ViewData {
  ICoreWebView2Settings* settings = nullptr;
};

struct Runtime {
  HRESULT environment_result = S_OK;
  HRESULT controller_result = S_OK;
  ICoreWebView2* view = nullptr;
  Handlers handlers;
};
Runtime runtime;

template <class Handler>
HRESULT keep_handler(Handler*& slot, Handler* handler, EventRegistrationToken* token, const char* event) {
  record_call(std::string("add_") + event);
  if (handler == nullptr || token == nullptr) return E_INVALIDARG;
  handler->lpVtbl->AddRef(handler);
  if (slot != nullptr) slot->lpVtbl->Release(slot);
  slot = handler;
  token->value = 1;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE view_get_settings(void* self, ICoreWebView2Settings** settings) {
  auto* held = data_of<ViewData>(self).settings;
  ICoreWebView2Settings_AddRef(held);
  *settings = held;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE view_navigate(void*, LPCWSTR uri) {
  record_call("Navigate " + utf8(uri));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE view_reload(void*) {
  record_call("Reload");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE view_execute_script(void*, LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) {
  record_call("ExecuteScript " + utf8(script));
  if (done != nullptr) {
    ICoreWebView2ExecuteScriptCompletedHandler_AddRef(done);
    run_later([done] {
      done->lpVtbl->Invoke(done, S_OK, L"null");
      done->lpVtbl->Release(done);
    });
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE view_add_script(void*, LPCWSTR script,
                                          ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) {
  record_call("AddScriptToExecuteOnDocumentCreated " + utf8(script));
  if (done != nullptr) {
    done->lpVtbl->AddRef(done);
    run_later([done] {
      done->lpVtbl->Invoke(done, S_OK, L"1");
      done->lpVtbl->Release(done);
    });
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE view_post_json(void*, LPCWSTR json) {
  record_call("PostWebMessageAsJson " + utf8(json));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE view_post_string(void*, LPCWSTR text) {
  record_call("PostWebMessageAsString " + utf8(text));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE view_add_filter(void*, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  record_call("AddWebResourceRequestedFilter " + utf8(uri) + " " + std::to_string(static_cast<int>(context)));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE view_add_resource(void*, ICoreWebView2WebResourceRequestedEventHandler* handler,
                                            EventRegistrationToken* token) {
  return keep_handler(runtime.handlers.resource, handler, token, "WebResourceRequested");
}
HRESULT STDMETHODCALLTYPE view_add_message(void*, ICoreWebView2WebMessageReceivedEventHandler* handler,
                                           EventRegistrationToken* token) {
  return keep_handler(runtime.handlers.message, handler, token, "WebMessageReceived");
}
HRESULT STDMETHODCALLTYPE view_add_starting(void*, ICoreWebView2NavigationStartingEventHandler* handler,
                                            EventRegistrationToken* token) {
  return keep_handler(runtime.handlers.starting, handler, token, "NavigationStarting");
}
HRESULT STDMETHODCALLTYPE view_add_completed(void*, ICoreWebView2NavigationCompletedEventHandler* handler,
                                             EventRegistrationToken* token) {
  return keep_handler(runtime.handlers.completed, handler, token, "NavigationCompleted");
}
HRESULT STDMETHODCALLTYPE view_add_permission(void*, ICoreWebView2PermissionRequestedEventHandler* handler,
                                              EventRegistrationToken* token) {
  return keep_handler(runtime.handlers.permission, handler, token, "PermissionRequested");
}
HRESULT STDMETHODCALLTYPE view_add_failed(void*, ICoreWebView2ProcessFailedEventHandler* handler,
                                          EventRegistrationToken* token) {
  return keep_handler(runtime.handlers.failed, handler, token, "ProcessFailed");
}

struct ControllerData {
  ICoreWebView2* view = nullptr;
  RECT bounds{};
  BOOL visible = TRUE;
};

HRESULT STDMETHODCALLTYPE controller_get_view(void* self, ICoreWebView2** view) {
  auto* held = data_of<ControllerData>(self).view;
  ICoreWebView2_AddRef(held);
  *view = held;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_bounds(void* self, RECT bounds) {
  data_of<ControllerData>(self).bounds = bounds;
  record_call("put_Bounds " + std::to_string(bounds.left) + " " + std::to_string(bounds.top) + " " +
              std::to_string(bounds.right) + " " + std::to_string(bounds.bottom));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_bounds(void* self, RECT* bounds) {
  *bounds = data_of<ControllerData>(self).bounds;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_visible(void* self, BOOL visible) {
  data_of<ControllerData>(self).visible = visible;
  record_call("put_IsVisible " + std::to_string(visible));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_visible(void* self, BOOL* visible) {
  *visible = data_of<ControllerData>(self).visible;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_move_focus(void*, COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  record_call("MoveFocus " + std::to_string(static_cast<int>(reason)));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_close(void*) {
  record_call("Close");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_background(void*, COREWEBVIEW2_COLOR color) {
  record_call("put_DefaultBackgroundColor " + std::to_string(color.A) + " " + std::to_string(color.R) + " " +
              std::to_string(color.G) + " " + std::to_string(color.B));
  return S_OK;
}

struct NoData {};

HRESULT STDMETHODCALLTYPE environment_create_response(void*, IStream* content, int status, LPCWSTR reason,
                                                      LPCWSTR headers, ICoreWebView2WebResourceResponse** response);
HRESULT STDMETHODCALLTYPE environment_create_controller(void*, HWND parent,
                                                        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done);

const ICoreWebView2SettingsVtbl settings_vtable = [] {
  auto table = make_vtable<ICoreWebView2SettingsVtbl>();
  STAND_IN_METHOD(table, put_AreDevToolsEnabled, settings_put_AreDevToolsEnabled);
  STAND_IN_METHOD(table, put_AreDefaultContextMenusEnabled, settings_put_AreDefaultContextMenusEnabled);
  STAND_IN_METHOD(table, put_IsZoomControlEnabled, settings_put_IsZoomControlEnabled);
  STAND_IN_METHOD(table, put_IsStatusBarEnabled, settings_put_IsStatusBarEnabled);
  STAND_IN_METHOD(table, put_IsScriptEnabled, settings_put_IsScriptEnabled);
  STAND_IN_METHOD(table, put_IsWebMessageEnabled, settings_put_IsWebMessageEnabled);
  STAND_IN_METHOD(table, put_AreDefaultScriptDialogsEnabled, settings_put_AreDefaultScriptDialogsEnabled);
  STAND_IN_METHOD(table, put_AreHostObjectsAllowed, settings_put_AreHostObjectsAllowed);
  STAND_IN_METHOD(table, put_IsBuiltInErrorPageEnabled, settings_put_IsBuiltInErrorPageEnabled);
  return table;
}();

const ICoreWebView2Vtbl view_vtable = [] {
  auto table = make_vtable<ICoreWebView2Vtbl>();
  STAND_IN_METHOD(table, get_Settings, view_get_settings);
  STAND_IN_METHOD(table, Navigate, view_navigate);
  STAND_IN_METHOD(table, Reload, view_reload);
  STAND_IN_METHOD(table, ExecuteScript, view_execute_script);
  STAND_IN_METHOD(table, AddScriptToExecuteOnDocumentCreated, view_add_script);
  STAND_IN_METHOD(table, PostWebMessageAsJson, view_post_json);
  STAND_IN_METHOD(table, PostWebMessageAsString, view_post_string);
  STAND_IN_METHOD(table, AddWebResourceRequestedFilter, view_add_filter);
  STAND_IN_METHOD(table, add_WebResourceRequested, view_add_resource);
  STAND_IN_METHOD(table, add_WebMessageReceived, view_add_message);
  STAND_IN_METHOD(table, add_NavigationStarting, view_add_starting);
  STAND_IN_METHOD(table, add_NavigationCompleted, view_add_completed);
  STAND_IN_METHOD(table, add_PermissionRequested, view_add_permission);
  STAND_IN_METHOD(table, add_ProcessFailed, view_add_failed);
  return table;
}();

// One object answers both ICoreWebView2Controller and ICoreWebView2Controller2, whose vtable extends the first.
const ICoreWebView2Controller2Vtbl controller_vtable = [] {
  auto table = make_vtable<ICoreWebView2Controller2Vtbl>();
  STAND_IN_METHOD(table, get_CoreWebView2, controller_get_view);
  STAND_IN_METHOD(table, put_Bounds, controller_put_bounds);
  STAND_IN_METHOD(table, get_Bounds, controller_get_bounds);
  STAND_IN_METHOD(table, put_IsVisible, controller_put_visible);
  STAND_IN_METHOD(table, get_IsVisible, controller_get_visible);
  STAND_IN_METHOD(table, MoveFocus, controller_move_focus);
  STAND_IN_METHOD(table, Close, controller_close);
  STAND_IN_METHOD(table, put_DefaultBackgroundColor, controller_put_background);
  return table;
}();

const ICoreWebView2EnvironmentVtbl environment_vtable = [] {
  auto table = make_vtable<ICoreWebView2EnvironmentVtbl>();
  STAND_IN_METHOD(table, CreateCoreWebView2Controller, environment_create_controller);
  STAND_IN_METHOD(table, CreateWebResourceResponse, environment_create_response);
  return table;
}();

const ICoreWebView2WebResourceRequestVtbl request_vtable = [] {
  auto table = make_vtable<ICoreWebView2WebResourceRequestVtbl>();
  STAND_IN_METHOD(table, get_Uri, request_get_uri);
  STAND_IN_METHOD(table, get_Method, request_get_method);
  return table;
}();
const ICoreWebView2WebResourceResponseVtbl response_vtable = make_vtable<ICoreWebView2WebResourceResponseVtbl>();
const ICoreWebView2WebResourceRequestedEventArgsVtbl resource_vtable = [] {
  auto table = make_vtable<ICoreWebView2WebResourceRequestedEventArgsVtbl>();
  STAND_IN_METHOD(table, get_Request, resource_get_request);
  STAND_IN_METHOD(table, put_Response, resource_put_response);
  STAND_IN_METHOD(table, get_ResourceContext, resource_get_context);
  return table;
}();
const ICoreWebView2WebMessageReceivedEventArgsVtbl message_vtable = [] {
  auto table = make_vtable<ICoreWebView2WebMessageReceivedEventArgsVtbl>();
  STAND_IN_METHOD(table, TryGetWebMessageAsString, message_as_string);
  STAND_IN_METHOD(table, get_Source, message_source);
  return table;
}();
const ICoreWebView2PermissionRequestedEventArgsVtbl permission_vtable = [] {
  auto table = make_vtable<ICoreWebView2PermissionRequestedEventArgsVtbl>();
  STAND_IN_METHOD(table, get_PermissionKind, permission_get_kind);
  STAND_IN_METHOD(table, get_State, permission_get_state);
  STAND_IN_METHOD(table, put_State, permission_put_state);
  STAND_IN_METHOD(table, get_Uri, permission_get_uri);
  return table;
}();
const ICoreWebView2NavigationStartingEventArgsVtbl starting_vtable = [] {
  auto table = make_vtable<ICoreWebView2NavigationStartingEventArgsVtbl>();
  STAND_IN_METHOD(table, get_Uri, navigation_get_uri);
  STAND_IN_METHOD(table, put_Cancel, navigation_put_cancel);
  STAND_IN_METHOD(table, get_Cancel, navigation_get_cancel);
  return table;
}();
const ICoreWebView2NavigationCompletedEventArgsVtbl completed_vtable = [] {
  auto table = make_vtable<ICoreWebView2NavigationCompletedEventArgsVtbl>();
  STAND_IN_METHOD(table, get_IsSuccess, completed_get_success);
  STAND_IN_METHOD(table, get_WebErrorStatus, completed_get_status);
  return table;
}();
const ICoreWebView2ProcessFailedEventArgsVtbl failed_vtable = [] {
  auto table = make_vtable<ICoreWebView2ProcessFailedEventArgsVtbl>();
  STAND_IN_METHOD(table, get_ProcessFailedKind, failed_get_kind);
  return table;
}();

HRESULT STDMETHODCALLTYPE environment_create_response(void*, IStream* content, int status, LPCWSTR reason,
                                                      LPCWSTR headers, ICoreWebView2WebResourceResponse** response) {
  record_call("CreateWebResourceResponse " + std::to_string(status));
  if (content != nullptr) IStream_AddRef(content);
  *response = make_object<ResponseData, ICoreWebView2WebResourceResponse>(
      &response_vtable, {IID_ICoreWebView2WebResourceResponse},
      ResponseData{content, status, reason != nullptr ? reason : L"", headers != nullptr ? headers : L""});
  return S_OK;
}

HRESULT STDMETHODCALLTYPE environment_create_controller(
    void*, HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
  record_call("CreateCoreWebView2Controller " + std::string(IsWindow(parent) ? "window" : "no window"));
  done->lpVtbl->AddRef(done);
  run_later([done] {
    ICoreWebView2Controller* controller = nullptr;
    if (SUCCEEDED(runtime.controller_result)) {
      auto* settings = make_object<NoData, ICoreWebView2Settings>(&settings_vtable,
                                                                            {IID_ICoreWebView2Settings}, {});
      runtime.view = make_object<ViewData, ICoreWebView2>(&view_vtable, {IID_ICoreWebView2}, ViewData{settings});
      controller = make_object<ControllerData, ICoreWebView2Controller>(
          &controller_vtable, {IID_ICoreWebView2Controller, IID_ICoreWebView2Controller2},
          ControllerData{runtime.view});
    }
    done->lpVtbl->Invoke(done, runtime.controller_result, controller);
    if (controller != nullptr) ICoreWebView2Controller_Release(controller);
    done->lpVtbl->Release(done);
  });
  return S_OK;
}

// Raises one event: the handler gets fresh arguments, and the test reads them back after the handler returned.
template <class Handler, class Data, class Args>
Data raise(Handler* handler, const void* vtable, const IID& iid, Data data) {
  if (handler == nullptr) {
    record_call("event without a handler");
    return data;
  }
  auto* args = make_object<Data, Args>(vtable, {iid}, std::move(data));
  handler->lpVtbl->Invoke(handler, runtime.view, args);
  Data after = data_of<Data>(args);
  args->lpVtbl->Release(args);
  return after;
}

std::string read_stream(IStream* stream) {
  std::string bytes;
  if (stream == nullptr) return bytes;
  LARGE_INTEGER start{};
  IStream_Seek(stream, start, STREAM_SEEK_SET, nullptr);
  char buffer[4096];
  ULONG got = 0;
  while (SUCCEEDED(IStream_Read(stream, buffer, sizeof buffer, &got)) && got > 0) bytes.append(buffer, got);
  return bytes;
}

class Control final : public WebView2StandIn {
 public:
  void reset(long environment_result, long controller_result) override {
    calls_made.clear();
    runtime.environment_result = environment_result;
    runtime.controller_result = controller_result;
    runtime.handlers = {};
    runtime.view = nullptr;
  }
  std::vector<std::string> calls() const override { return calls_made; }

  StandInResponse request_resource(const std::string& uri) override {
    auto* request = make_object<RequestData, ICoreWebView2WebResourceRequest>(
        &request_vtable, {IID_ICoreWebView2WebResourceRequest}, RequestData{wide(uri)});
    const auto after =
        raise<ICoreWebView2WebResourceRequestedEventHandler, ResourceRequestedData,
              ICoreWebView2WebResourceRequestedEventArgs>(runtime.handlers.resource, &resource_vtable,
                                                          IID_ICoreWebView2WebResourceRequestedEventArgs,
                                                          ResourceRequestedData{request, nullptr});
    ICoreWebView2WebResourceRequest_Release(request);
    StandInResponse answer;
    if (after.response == nullptr) return answer;
    const auto& response = data_of<ResponseData>(after.response);
    answer = {true, response.status, utf8(response.reason), utf8(response.headers), read_stream(response.content)};
    ICoreWebView2WebResourceResponse_Release(after.response);
    return answer;
  }

  void post_web_message(const std::string& text) override {
    raise<ICoreWebView2WebMessageReceivedEventHandler, TextData, ICoreWebView2WebMessageReceivedEventArgs>(
        runtime.handlers.message, &message_vtable, IID_ICoreWebView2WebMessageReceivedEventArgs, TextData{wide(text)});
  }

  int request_permission(int kind) override {
    return raise<ICoreWebView2PermissionRequestedEventHandler, PermissionData,
                 ICoreWebView2PermissionRequestedEventArgs>(
               runtime.handlers.permission, &permission_vtable, IID_ICoreWebView2PermissionRequestedEventArgs,
               PermissionData{static_cast<COREWEBVIEW2_PERMISSION_KIND>(kind)})
        .state;
  }

  bool start_navigation(const std::string& uri) override {
    return raise<ICoreWebView2NavigationStartingEventHandler, NavigationStartingData,
                 ICoreWebView2NavigationStartingEventArgs>(runtime.handlers.starting, &starting_vtable,
                                                           IID_ICoreWebView2NavigationStartingEventArgs,
                                                           NavigationStartingData{wide(uri)})
               .cancel != FALSE;
  }

  void complete_navigation(bool succeeded, int web_error_status) override {
    raise<ICoreWebView2NavigationCompletedEventHandler, NavigationCompletedData,
          ICoreWebView2NavigationCompletedEventArgs>(
        runtime.handlers.completed, &completed_vtable, IID_ICoreWebView2NavigationCompletedEventArgs,
        NavigationCompletedData{succeeded ? TRUE : FALSE, static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(web_error_status)});
  }

  void fail_process(int kind) override {
    raise<ICoreWebView2ProcessFailedEventHandler, ProcessFailedData, ICoreWebView2ProcessFailedEventArgs>(
        runtime.handlers.failed, &failed_vtable, IID_ICoreWebView2ProcessFailedEventArgs,
        ProcessFailedData{static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind)});
  }
};

Control control;

}  // namespace

void record_call(std::string call) { calls_made.push_back(std::move(call)); }

}  // namespace murmelo::testing

using namespace murmelo::testing;

extern "C" __declspec(dllexport) WebView2StandIn* webview2_stand_in() { return &control; }

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  record_call("CreateCoreWebView2EnvironmentWithOptions " + utf8(browser_folder ? browser_folder : L"(default)") +
              " " + utf8(user_data_folder ? user_data_folder : L"(default)"));
  if (done == nullptr) return E_POINTER;
  done->lpVtbl->AddRef(done);
  run_later([done] {
    ICoreWebView2Environment* environment = nullptr;
    if (SUCCEEDED(runtime.environment_result))
      environment = make_object<NoData, ICoreWebView2Environment>(&environment_vtable,
                                                                           {IID_ICoreWebView2Environment}, {});
    done->lpVtbl->Invoke(done, runtime.environment_result, environment);
    if (environment != nullptr) ICoreWebView2Environment_Release(environment);
    done->lpVtbl->Release(done);
  });
  return S_OK;
}
