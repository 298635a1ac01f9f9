// COM objects for the stand-in runtime, written against WebView2.h's C declarations (CINTERFACE): an object is a
// pointer to one of the SDK's vtable structures followed by its data. Every slot starts as a stub that records
// its index and answers E_NOTIMPL, so a call the stand-in does not implement shows in the call log instead of
// crashing; the methods the page view uses are then set by name.
#pragma once

#define CINTERFACE
#define COBJMACROS
#include <windows.h>  // first: WebView2.h needs its types

#include <WebView2.h>

#include <array>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace murmelo::testing {

void record_call(std::string call);

struct ObjectHeader {
  const void* vtable;
  std::atomic<ULONG> references{1};
  std::vector<IID> interfaces;  // answered by QueryInterface besides IUnknown
  void (*destroy)(ObjectHeader*) = nullptr;
};

template <class Data>
struct Object : ObjectHeader {
  Data data;
};

HRESULT STDMETHODCALLTYPE query_interface(ObjectHeader* self, REFIID iid, void** out);
ULONG STDMETHODCALLTYPE add_ref(ObjectHeader* self);
ULONG STDMETHODCALLTYPE release(ObjectHeader* self);

constexpr std::size_t kMostSlots = 160;

template <std::size_t Index>
HRESULT STDMETHODCALLTYPE unimplemented_slot(void*) {
  record_call("unimplemented slot " + std::to_string(Index));
  return E_NOTIMPL;
}

template <std::size_t... Index>
constexpr std::array<void*, sizeof...(Index)> unimplemented_slots(std::index_sequence<Index...>) {
  return {reinterpret_cast<void*>(&unimplemented_slot<Index>)...};
}

// A vtable of the SDK's type `Vtbl` whose slots all start as stubs, with IUnknown filled in.
template <class Vtbl>
Vtbl make_vtable() {
  static_assert(sizeof(Vtbl) % sizeof(void*) == 0 && sizeof(Vtbl) / sizeof(void*) <= kMostSlots);
  static const auto stubs = unimplemented_slots(std::make_index_sequence<kMostSlots>());
  Vtbl table;
  auto** slots = reinterpret_cast<void**>(&table);
  for (std::size_t i = 0; i < sizeof(Vtbl) / sizeof(void*); ++i) slots[i] = stubs[i];
  table.QueryInterface = reinterpret_cast<decltype(table.QueryInterface)>(&query_interface);
  table.AddRef = reinterpret_cast<decltype(table.AddRef)>(&add_ref);
  table.Release = reinterpret_cast<decltype(table.Release)>(&release);
  return table;
}

// Sets one method of a vtable to a function whose first parameter is the stand-in's own object type.
#define STAND_IN_METHOD(table, name, function) (table).name = reinterpret_cast<decltype((table).name)>(&(function))

// A new object with `vtable` answering `interfaces`, deleted on its last Release.
template <class Data, class Interface>
Interface* make_object(const void* vtable, std::vector<IID> interfaces, Data data) {
  auto* object = new Object<Data>();
  object->vtable = vtable;
  object->interfaces = std::move(interfaces);
  object->data = std::move(data);
  object->destroy = [](ObjectHeader* self) { delete static_cast<Object<Data>*>(self); };
  return reinterpret_cast<Interface*>(static_cast<ObjectHeader*>(object));
}

template <class Data>
Data& data_of(void* object) {
  return static_cast<Object<Data>*>(static_cast<ObjectHeader*>(object))->data;
}

// A copy of `text` the caller frees with CoTaskMemFree, as WebView2's string getters hand out.
LPWSTR co_string(const std::wstring& text);

std::string utf8(const std::wstring& text);
std::wstring wide(const std::string& text);

}  // namespace murmelo::testing
