// The WebKitGTK side of the page: the web view, the page's scheme served from memory and the bridge's transport.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/linux/glib_ptr.h"
#include "platform/page_view.h"

namespace murmelo::platform {

class WebKitPageView final : public PageView {
 public:
  explicit WebKitPageView(PageSource source);
  ~WebKitPageView() override;
  WebKitPageView(const WebKitPageView&) = delete;
  WebKitPageView& operator=(const WebKitPageView&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }

  void set_bridge_handler(BridgeHandler handler) override;
  void emit(std::string_view event, const nlohmann::json& payload) override;
  void load() override;

  // What the page's request asked for, answered as the JSON reply text {"ok": ...} or {"error": {"code", "message"}}:
  // at once, or for a job when it is done.
  void answer(const std::string& request, BridgeReply reply) const;
  void serve(WebKitURISchemeRequest* request) const;
  std::string entry_uri() const;

 private:
  void run_script(std::string script);
  void add_startup_script(std::string script);

  PageSource source_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitWebView> view_;  // last: it goes before the context and the content it was made with
  BridgeHandler handler_;
  std::shared_ptr<bool> alive_;
};

}  // namespace murmelo::platform
