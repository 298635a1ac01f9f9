// The capsule window: one undecorated, transparent, always-on-top window that carries the page. Every call below
// is made on the event-loop thread, and every geometry value is in physical pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "core/capsule_geometry.h"
#include "platform/page_view.h"

namespace murmelo::platform {

struct MonitorInfo {
  PhysicalRect bounds;
  std::optional<PhysicalRect> work_area;  // the monitor minus panels and taskbars, when the desktop says
  double scale_factor = 1;
};

struct CapsuleWindowConfig {
  std::string title;
  LogicalSize size;  // the window is created at this size, then placed by its anchor
};

// The window's input styles, written as the Windows extended-style bits they stand for, so that both backends log
// the same "[noactivate]" line.
struct ActivationStyle {
  std::uint64_t before = 0;
  std::uint64_t after = 0;
};

// What the desktop reports that can put another window over the capsule.
enum class StackingReports {
  kNothing,      // nothing: only re-asserting on a timer keeps the capsule on top
  kVisibility,   // only the capsule being shown or hidden: the timer is needed, but only while the capsule is shown
  kWindowOrder,  // every change of the window order, of the active window and of the capsule's own state
};

class CapsuleWindow {
 public:
  virtual ~CapsuleWindow() = default;

  // The native window handle as a number (an X window id, an HWND); 0 while the window has none.
  virtual std::uint64_t native_handle() const = 0;
  virtual PageView& page() = 0;

  virtual std::optional<MonitorInfo> current_monitor() const = 0;
  virtual std::optional<MonitorInfo> primary_monitor() const = 0;
  virtual double scale_factor() const = 0;
  virtual std::optional<PhysicalPoint> outer_position() const = 0;
  virtual std::optional<PhysicalSize> outer_size() const = 0;
  virtual std::optional<PhysicalSize> inner_size() const = 0;
  virtual Status set_position(PhysicalPoint position) = 0;
  virtual Status set_size(PhysicalSize size) = 0;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void unminimize() = 0;
  virtual std::optional<bool> is_visible() const = 0;
  // Gives the window the keyboard focus, raising it if the desktop requires that.
  virtual Status set_focus() = 0;

  // Puts the window above all other always-on-top windows again, without activating it.
  virtual void reassert_topmost() = 0;
  // Starts telling `changed`, on the event-loop thread and for the window's life, what the answer names. Once only.
  virtual StackingReports watch_stacking(std::function<void()> changed) = 0;
  // Whether the capsule has lost its place on top: another program's window is shown over it, or the desktop no
  // longer keeps it above ordinary windows. Meaningful where the window order is reported.
  virtual bool is_covered() const = 0;
  // Makes the transparent corners of the pill show what lies behind it; called after every placement.
  virtual void apply_transparency_fix() = 0;
  // Non-activating: clicks reach the page but never take the focus from the application the user works in.
  virtual ActivationStyle set_activating(bool activating) = 0;
};

// Creates the window, not focused and perhaps not shown yet (the caller places it, then shows it), with its page
// ready to load (page().load()) once the bridge has a handler. Fails when the window or the web view cannot be made.
Result<std::unique_ptr<CapsuleWindow>> create_capsule_window(const CapsuleWindowConfig& config,
                                                             const PageSource& page);

}  // namespace murmelo::platform
