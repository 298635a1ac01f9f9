#include "com_object.h"

namespace murmelo::testing {

HRESULT STDMETHODCALLTYPE query_interface(ObjectHeader* self, REFIID iid, void** out) {
  bool answered = IsEqualIID(iid, IID_IUnknown);
  for (const IID& own : self->interfaces) answered = answered || IsEqualIID(iid, own);
  if (!answered) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  add_ref(self);
  *out = self;
  return S_OK;
}

ULONG STDMETHODCALLTYPE add_ref(ObjectHeader* self) { return ++self->references; }

ULONG STDMETHODCALLTYPE release(ObjectHeader* self) {
  const ULONG left = --self->references;
  if (left == 0) self->destroy(self);
  return left;
}

LPWSTR co_string(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy != nullptr) wcscpy(copy, text.c_str());
  return copy;
}

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

}  // namespace murmelo::testing
