// The notification-area icon and its menu. Handlers run on the event-loop thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace murmelo::platform {

struct TrayMenuItem {
  std::string id;
  std::string label;
};

struct TraySpec {
  std::string tooltip;
  std::span<const std::uint8_t> icon_png;  // 256 x 256 RGBA
  std::vector<TrayMenuItem> items;         // in menu order, all enabled, no accelerators, no separators
  std::function<void(std::string_view item_id)> on_menu_item;
  std::function<void()> on_left_click;  // reported on button release
};

class Tray {
 public:
  virtual ~Tray() = default;
};

// Fails when the menu, its items, the icon or its image cannot be made.
Result<std::unique_ptr<Tray>> create_tray(const TraySpec& tray_spec);

}  // namespace murmelo::platform
