// A hidden window that only receives messages (posted tasks, hotkeys, tray notifications, hand-overs) and hands
// each to its owner's handler on the thread that made it.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "base/result.h"

namespace murmelo::platform {

// Answers the message's result, or nothing to let Windows' default handling answer.
using MessageHandler = std::function<std::optional<LRESULT>(UINT message, WPARAM wparam, LPARAM lparam)>;

class HiddenWindow {
 public:
  // `class_name` names the window class (and lets another process find the window by it).
  static Result<std::unique_ptr<HiddenWindow>> create(const wchar_t* class_name, MessageHandler handler);
  ~HiddenWindow();
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;

  HWND handle() const { return window_; }

 private:
  explicit HiddenWindow(MessageHandler handler) : handler_(std::move(handler)) {}
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  MessageHandler handler_;
  HWND window_ = nullptr;
};

}  // namespace murmelo::platform
