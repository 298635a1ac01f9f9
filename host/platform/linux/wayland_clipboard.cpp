#include "platform/linux/wayland_clipboard.h"

#include <chrono>

#include "platform/linux/program_run.h"

namespace murmelo::platform {
namespace {

using namespace std::chrono_literals;

// As long as the X11 clipboard waits for a selection owner to answer.
constexpr auto kPatience = 1000ms;

class WaylandClipboard final : public Clipboard {
 public:
  // wl-copy leaves a child of its own serving the text until something else is copied; that child keeps the
  // standard output and error it inherited, so they are not read.
  Status set_text(const std::string& text) override {
    auto copied = run_program({"wl-copy", "--type", "text/plain;charset=utf-8"}, &text, kPatience, false);
    if (!copied) return fail(copied.error());
    if (copied.value().exit_status != 0) return fail(program_failure("wl-copy", copied.value()));
    return done();
  }

  Result<std::string> text() override {
    auto pasted = run_program({"wl-paste", "--no-newline", "--type", "text"}, nullptr, kPatience);
    if (!pasted) return fail(pasted.error());
    if (pasted.value().exit_status != 0) return fail(program_failure("wl-paste", pasted.value()));
    std::string text = std::move(pasted.value().output);
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
  }
};

}  // namespace

std::unique_ptr<Clipboard> open_wayland_clipboard() { return std::make_unique<WaylandClipboard>(); }

}  // namespace murmelo::platform
