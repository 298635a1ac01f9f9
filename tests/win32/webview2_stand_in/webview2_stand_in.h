// The control side of the stand-in WebView2 runtime (a test-only WebView2Loader.dll): a test loads the same DLL
// the page view loads and, through this interface, reads every call the page view made on the runtime's objects
// and fires the runtime's events at it. Plain C++ types only: the DLL speaks WebView2's COM interfaces, the test
// speaks this.
#pragma once

#include <string>
#include <vector>

namespace murmelo::testing {

// What the page view answered to one resource request.
struct StandInResponse {
  bool answered = false;  // put_Response was called
  int status = 0;
  std::string reason;
  std::string headers;  // "Name: value" lines separated by CR LF, as given to CreateWebResourceResponse
  std::string body;
};

class WebView2StandIn {
 public:
  // Forgets every call and event handler; the next environment and controller creations complete with these
  // HRESULTs (S_OK: a working web view).
  virtual void reset(long environment_result, long controller_result) = 0;
  // Every call made on the stand-in's objects since the reset, in order, as "Method argument ...".
  virtual std::vector<std::string> calls() const = 0;
  // Raises WebResourceRequested for a GET of `uri` and reports the page view's response.
  virtual StandInResponse request_resource(const std::string& uri) = 0;
  // Raises WebMessageReceived with a string message from the page.
  virtual void post_web_message(const std::string& text) = 0;
  // Raises PermissionRequested of `kind` (COREWEBVIEW2_PERMISSION_KIND) and answers the state the page view set.
  virtual int request_permission(int kind) = 0;
  // Raises NavigationStarting for `uri`; true when the page view cancelled it.
  virtual bool start_navigation(const std::string& uri) = 0;
  // Raises NavigationCompleted.
  virtual void complete_navigation(bool succeeded, int web_error_status) = 0;
  // Raises ProcessFailed of `kind` (COREWEBVIEW2_PROCESS_FAILED_KIND).
  virtual void fail_process(int kind) = 0;

 protected:
  ~WebView2StandIn() = default;
};

}  // namespace murmelo::testing

// The DLL exports the function answering its one control object as "webview2_stand_in".
using WebView2StandInAccess = murmelo::testing::WebView2StandIn* (*)();
