#include "shell/hotkey_sources.h"

#include "platform/portal_global_shortcuts.h"

namespace murmelo::shell {
namespace {

// The compositor's key bindings hold the combination and run `murmelo --dictate` (HotkeyService::dictate), so
// there is nothing to grab here: a hotkey set in the settings is taken as the one the user binds.
class CompositorBoundHotkeys final : public platform::GlobalHotkeys {
 public:
  Status register_hotkey(const Hotkey&, platform::HotkeyRole) override { return done(); }
  Status unregister_all() override { return done(); }
};

}  // namespace

Result<std::unique_ptr<platform::GlobalHotkeys>> create_hotkey_source(HotkeyPath path,
                                                                      platform::HotkeyCallback callback) {
  switch (path) {
    case HotkeyPath::kGlobalShortcutsPortal: return platform::create_portal_global_shortcuts(std::move(callback));
    case HotkeyPath::kCommandLine:
      return std::unique_ptr<platform::GlobalHotkeys>(std::make_unique<CompositorBoundHotkeys>());
    case HotkeyPath::kWindowSystem: break;
  }
  return platform::create_global_hotkeys(std::move(callback));
}

}  // namespace murmelo::shell
