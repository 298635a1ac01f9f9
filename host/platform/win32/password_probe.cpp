// UI Automation in the worker's own multithreaded apartment: the focused element's IsPassword property.
#include "platform/password_probe.h"

#include <windows.h>  // first: the other system headers need its types
#include <objbase.h>

#include "base/win32/wide_text.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/ui_automation.h"

namespace murmelo::platform {
namespace {

class UiAutomationProbe : public PasswordProbe {
 public:
  explicit UiAutomationProbe(ComPtr<uia::Automation> automation) : automation_(std::move(automation)) {}
  // The apartment stays entered for the whole life of the worker's thread, which owns this probe.
  ~UiAutomationProbe() override {
    automation_.reset();
    CoUninitialize();
  }
  UiAutomationProbe(const UiAutomationProbe&) = delete;
  UiAutomationProbe& operator=(const UiAutomationProbe&) = delete;

  PasswordFieldAnswer focused_element_is_password() override {
    ComPtr<uia::Element> element;
    if (FAILED(automation_->GetFocusedElement(element.put())) || !element) return PasswordFieldAnswer::kUnknown;
    BOOL is_password = FALSE;
    if (FAILED(element->get_CurrentIsPassword(&is_password))) return PasswordFieldAnswer::kUnknown;
    return is_password ? PasswordFieldAnswer::kYes : PasswordFieldAnswer::kNo;
  }

 private:
  ComPtr<uia::Automation> automation_;
};

}  // namespace

Result<std::unique_ptr<PasswordProbe>> open_password_probe() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
    return fail("CoInitializeEx не удался — детект пароля по UIA отключён, работаем по эвристике exe/title");
  ComPtr<uia::Automation> automation;
  const HRESULT created = CoCreateInstance(uia::kClsidCuiAutomation, nullptr, CLSCTX_INPROC_SERVER,
                                           uia::kIidIuiAutomation, reinterpret_cast<void**>(automation.put()));
  if (FAILED(created)) {
    CoUninitialize();
    return fail("CoCreateInstance(CUIAutomation) не удался: " +
                describe_system_error(static_cast<unsigned long>(created)) + " — детект по UIA отключён");
  }
  return std::unique_ptr<PasswordProbe>(std::make_unique<UiAutomationProbe>(std::move(automation)));
}

}  // namespace murmelo::platform
