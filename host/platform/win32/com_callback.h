// One COM object implementing one WebView2 handler interface (a single Invoke method) around a function, so the
// page view can pass lambdas where WebView2 asks for completed- and event-handler objects.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <type_traits>

#include "platform/win32/com_ptr.h"

namespace murmelo::platform {

// COM objects end through Release alone, never through a pointer to their interface, which has no destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <class Interface, class... Args>
class ComCallback final : public Interface {
 public:
  ComCallback(const IID& iid, std::function<HRESULT(Args...)> function) : iid_(iid), function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid != IID_IUnknown && riid != iid_) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  const IID& iid_;
  std::function<HRESULT(Args...)> function_;
  std::atomic<ULONG> references_{1};
};
#pragma GCC diagnostic pop

// The handler object for `Interface`, whose Invoke takes `Args`.
template <class Interface, class... Args>
ComPtr<Interface> com_callback(const IID& iid, std::type_identity_t<std::function<HRESULT(Args...)>> function) {
  ComPtr<Interface> handler;
  *handler.put() = new ComCallback<Interface, Args...>(iid, std::move(function));
  return handler;
}

}  // namespace murmelo::platform
