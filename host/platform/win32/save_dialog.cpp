#include "platform/save_dialog.h"

#include <windows.h>  // first: the other system headers need its types
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "base/win32/wide_text.h"
#include "platform/win32/com_ptr.h"

namespace murmelo::platform {
namespace {

// COM for this thread while the dialog runs; left alone when the thread already has it in another model.
class ComApartment {
 public:
  ComApartment() : owned_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (owned_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool owned_;
};

Error failure(const char* step, HRESULT code) {
  return fail(std::string("save dialog: ") + step + ": " + describe_system_error(static_cast<unsigned long>(code)));
}

// The dialog opens in the user's Downloads folder when the system names one.
void open_in_downloads(IFileSaveDialog* dialog) {
  PWSTR downloads = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &downloads))) {
    ComPtr<IShellItem> folder;
    if (SUCCEEDED(SHCreateItemFromParsingName(downloads, nullptr, IID_PPV_ARGS(folder.put())))) {
      dialog->SetFolder(folder.get());
    }
  }
  CoTaskMemFree(downloads);
}

}  // namespace

Result<std::optional<std::filesystem::path>> choose_save_path(const std::string& title,
                                                               const std::string& suggested_name) {
  const ComApartment apartment;
  ComPtr<IFileSaveDialog> dialog;
  HRESULT result = CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.put()));
  if (FAILED(result)) return failure("create", result);
  const std::wstring wide_title = to_wide(title);
  const std::wstring wide_name = to_wide(suggested_name);
  dialog->SetTitle(wide_title.c_str());
  dialog->SetFileName(wide_name.c_str());
  const COMDLG_FILTERSPEC types[] = {{L"JSON", L"*.json"}};
  dialog->SetFileTypes(1, types);
  dialog->SetDefaultExtension(L"json");
  FILEOPENDIALOGOPTIONS options = 0;
  if (SUCCEEDED(dialog->GetOptions(&options))) {
    dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_NOREADONLYRETURN);
  }
  open_in_downloads(dialog.get());
  // Owned by the window in front (the capsule while its panel is open), so that the dialog stays above it.
  result = dialog->Show(GetForegroundWindow());
  if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::filesystem::path>{};
  if (FAILED(result)) return failure("show", result);
  ComPtr<IShellItem> item;
  result = dialog->GetResult(item.put());
  if (FAILED(result)) return failure("result", result);
  PWSTR chosen = nullptr;
  result = item->GetDisplayName(SIGDN_FILESYSPATH, &chosen);
  if (FAILED(result)) return failure("path", result);
  std::filesystem::path path(chosen);
  CoTaskMemFree(chosen);
  return std::optional<std::filesystem::path>{std::move(path)};
}

}  // namespace murmelo::platform
