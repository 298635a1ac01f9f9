// The capsule as a Win32 popup: no frame, topmost, a tool window (no taskbar button), never activated when shown,
// with the page's web view filling its client area. Geometry is in physical pixels; the process is aware of
// each monitor's scale.
#include "platform/capsule_window.h"

#include <windows.h>  // first: the other system headers need its types
#include <dwmapi.h>
#include <shellscalingapi.h>

#include <algorithm>
#include <cmath>

#include "base/win32/wide_text.h"
#include "platform/win32/page_view.h"

namespace murmelo::platform {
namespace {

constexpr wchar_t kWindowClass[] = L"MurmeloCapsule";
constexpr UINT kReassertFlags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_FRAMECHANGED;
constexpr double kBaseDpi = 96.0;

PhysicalRect rect_of(const RECT& rect) {
  return {rect.left, rect.top, static_cast<std::uint32_t>(std::max(0L, rect.right - rect.left)),
          static_cast<std::uint32_t>(std::max(0L, rect.bottom - rect.top))};
}

PhysicalSize size_of(const RECT& rect) {
  const PhysicalRect physical = rect_of(rect);
  return {physical.width, physical.height};
}

double monitor_scale(HMONITOR monitor) {
  UINT dpi_x = 0, dpi_y = 0;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) || dpi_x == 0) return 1.0;
  return dpi_x / kBaseDpi;
}

std::optional<MonitorInfo> describe_monitor(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
  return MonitorInfo{rect_of(info.rcMonitor), rect_of(info.rcWork), monitor_scale(monitor)};
}

class Win32CapsuleWindow : public CapsuleWindow {
 public:
  ~Win32CapsuleWindow() override {
    page_.reset();
    if (window_ != nullptr) DestroyWindow(window_);
  }

  Status create(const CapsuleWindowConfig& config, const PageViewFactory& make_page_view) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return fail("RegisterClassEx: " + describe_system_error(GetLastError()));

    const double scale = monitor_scale(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY));
    const int width = static_cast<int>(std::lround(config.size.width * scale));
    const int height = static_cast<int>(std::lround(config.size.height * scale));
    // Made hidden and already not activating: the shell places it first and shows it then, so it is never seen,
    // nor activated by a click, at a default position with the activating style.
    window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kWindowClass,
                              to_wide(config.title).c_str(), WS_POPUP, 0, 0, width, height, nullptr, nullptr, instance,
                              this);
    if (window_ == nullptr) return fail("CreateWindowEx: " + describe_system_error(GetLastError()));
    auto view = make_page_view(window_);
    if (!view) return fail(view.error());
    page_ = std::move(view).value();
    return done();
  }

  std::uint64_t native_handle() const override { return reinterpret_cast<UINT_PTR>(window_); }
  PageView& page() override { return *page_; }

  std::optional<MonitorInfo> current_monitor() const override {
    return describe_monitor(MonitorFromWindow(window_, MONITOR_DEFAULTTONULL));
  }
  std::optional<MonitorInfo> primary_monitor() const override {
    return describe_monitor(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY));
  }
  double scale_factor() const override {
    const UINT dpi = GetDpiForWindow(window_);
    return dpi == 0 ? 1.0 : dpi / kBaseDpi;
  }

  std::optional<PhysicalPoint> outer_position() const override {
    RECT rect;
    if (!GetWindowRect(window_, &rect)) return std::nullopt;
    return PhysicalPoint{rect.left, rect.top};
  }
  std::optional<PhysicalSize> outer_size() const override {
    RECT rect;
    if (!GetWindowRect(window_, &rect)) return std::nullopt;
    return size_of(rect);
  }
  std::optional<PhysicalSize> inner_size() const override {
    RECT rect;
    if (!GetClientRect(window_, &rect)) return std::nullopt;
    return size_of(rect);
  }

  Status set_position(PhysicalPoint position) override {
    return checked(SetWindowPos(window_, nullptr, position.x, position.y, 0, 0,
                                SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  }
  Status set_size(PhysicalSize size) override {
    return checked(SetWindowPos(window_, nullptr, 0, 0, static_cast<int>(size.width), static_cast<int>(size.height),
                                SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
  }

  // The page shows the capsule after every paste: it must not take the keyboard from the application pasted into.
  void show() override { ShowWindow(window_, SW_SHOWNOACTIVATE); }
  void hide() override { ShowWindow(window_, SW_HIDE); }
  void unminimize() override {
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
  }
  std::optional<bool> is_visible() const override { return IsWindowVisible(window_) != FALSE; }

  Status set_focus() override {
    if (GetForegroundWindow() != window_) {
      ShowWindow(window_, SW_SHOW);
      BringWindowToTop(window_);
      if (!SetForegroundWindow(window_)) return fail("SetForegroundWindow refused");
    }
    SetFocus(window_);
    page_->focus_page();
    return done();
  }

  void reassert_topmost() override { SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, kReassertFlags); }
  // Windows tells no one when another topmost window is put over this one, so the watchdog keeps its timer.
  StackingReports watch_stacking(std::function<void()>) override { return StackingReports::kNothing; }
  bool is_covered() const override { return true; }

  // An empty blur region makes DWM compose the window's alpha, so the page's transparent corners stay clear.
  void apply_transparency_fix() override {
    HRGN region = CreateRectRgn(0, 0, -1, -1);
    DWM_BLURBEHIND blur{};
    blur.dwFlags = DWM_BB_ENABLE | DWM_BB_BLURREGION;
    blur.fEnable = TRUE;
    blur.hRgnBlur = region;
    blur.fTransitionOnMaximized = FALSE;
    DwmEnableBlurBehindWindow(window_, &blur);
    if (region != nullptr) DeleteObject(region);
    SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }

  ActivationStyle set_activating(bool activating) override {
    const auto before = static_cast<std::uint64_t>(GetWindowLongPtrW(window_, GWL_EXSTYLE));
    const std::uint64_t after = activating ? before & ~std::uint64_t{WS_EX_NOACTIVATE}
                                           : before | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
    SetWindowLongPtrW(window_, GWL_EXSTYLE, static_cast<LONG_PTR>(after));
    return {before, after};
  }

 private:
  static Status checked(BOOL succeeded) {
    if (succeeded) return done();
    return fail("SetWindowPos: " + describe_system_error(GetLastError()));
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32CapsuleWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
      case WM_SIZE:
        if (self != nullptr && self->page_) self->page_->fit_to_parent();
        return 0;
      case WM_DPICHANGED: {
        // Moved onto a monitor of another scale: take the size and place Windows suggests for the new scale.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_MOUSEACTIVATE:
        // A click on the pill must leave the keyboard focus where the user works, unless the panel asked for it.
        if ((GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_NOACTIVATE) != 0) return MA_NOACTIVATE;
        break;
      case WM_DESTROY:
        // Closing the capsule ends the program.
        if (self != nullptr && self->window_ == window) PostQuitMessage(0);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HWND window_ = nullptr;
  std::unique_ptr<WindowPageView> page_;
};

}  // namespace

Result<std::unique_ptr<CapsuleWindow>> create_capsule_window_with(const CapsuleWindowConfig& config,
                                                                  const PageViewFactory& make_page_view) {
  auto window = std::make_unique<Win32CapsuleWindow>();
  if (auto created = window->create(config, make_page_view); !created) return fail(created.error());
  return std::unique_ptr<CapsuleWindow>(std::move(window));
}

Result<std::unique_ptr<CapsuleWindow>> create_capsule_window(const CapsuleWindowConfig& config,
                                                             const PageSource& page) {
  return create_capsule_window_with(config, [&page](HWND parent) { return create_page_view(parent, page); });
}

}  // namespace murmelo::platform
