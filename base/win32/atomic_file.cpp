// The new bytes go to a temp file beside the target, reach the disk, then replace the target in one rename, so a
// crash leaves the old file or the new one. The file inherits the per-user ACL of the %APPDATA% folder.
#include "base/atomic_file.h"

#include <windows.h>

#include <string>

#include "base/stray_temporaries.h"
#include "base/win32/unique_handle.h"
#include "base/win32/wide_text.h"

namespace murmelo {
namespace {

std::string describe(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + describe_system_error(GetLastError());
}

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

bool process_is_gone(ProcessId process) {
  UniqueHandle handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process)));
  if (!handle) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process; denied means it runs
  DWORD code = 0;
  return GetExitCodeProcess(handle.get(), &code) && code != STILL_ACTIVE;
}

// The target's next temporary holding `bytes` on disk; nothing is left behind when a step fails.
Result<std::filesystem::path> write_temporary_for(const std::filesystem::path& target, std::string_view bytes) {
  const auto own_process = static_cast<ProcessId>(GetCurrentProcessId());
  remove_stray_temporaries(target, own_process, process_is_gone);
  std::filesystem::path temp = next_temporary_for(target, own_process);
  UniqueHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return fail(describe("cannot create", temp));
  if (!write_all(file.get(), bytes) || !FlushFileBuffers(file.get())) {
    auto error = fail(describe("cannot write", temp));
    file.reset();
    DeleteFileW(temp.c_str());
    return error;
  }
  return temp;
}

}  // namespace

Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const auto temp = write_temporary_for(target, bytes);
  if (!temp) return fail(temp.error());
  if (!MoveFileExW(temp.value().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    auto error = fail(describe("cannot replace", target));
    DeleteFileW(temp.value().c_str());
    return error;
  }
  return done();
}

Result<bool> create_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const auto temp = write_temporary_for(target, bytes);
  if (!temp) return fail(temp.error());
  // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that exists: the file another writer made first stays.
  if (!MoveFileExW(temp.value().c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    auto failure = fail(describe("cannot create", target));
    DeleteFileW(temp.value().c_str());
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    return failure;
  }
  return true;
}

}  // namespace murmelo
