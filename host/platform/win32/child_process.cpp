// A child started with CreateProcessW: its standard input and output on anonymous pipes, its standard error the
// program's. Only the child's ends of the pipes and the error handle are inheritable, so the child never holds
// the writing end of its own input (which would keep the pipe open after the program's end is closed).
#include "platform/child_process.h"

#include <windows.h>

#include <filesystem>
#include <thread>

#include "base/win32/unique_handle.h"
#include "base/win32/wide_text.h"

namespace murmelo::platform {
namespace {

std::string last_error() { return describe_system_error(GetLastError()); }

// Quoting that CommandLineToArgvW and the C runtime read back to the same argument.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped; elsewhere they stand as they are.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

// `program` as a full path: a bare name is looked up in PATH's absolute folders only, with ".exe" added when it
// has no extension. CreateProcessW's own search would try the program's folder and the current folder first, where
// a planted node.exe would be taken.
Result<std::filesystem::path> resolve_program(const std::string& program) {
  const std::filesystem::path name = std::filesystem::path(to_wide(program));
  if (name.has_parent_path()) return name;
  const std::filesystem::path file = name.has_extension() ? name : std::filesystem::path(name).concat(L".exe");
  const DWORD length = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  std::wstring path(length, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), length));
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring folder = path.substr(start, end - start);
    start = end + 1;
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') folder = folder.substr(1, folder.size() - 2);
    const std::filesystem::path candidate = std::filesystem::path(folder) / file;
    if (!candidate.is_absolute()) continue;
    const DWORD attributes = GetFileAttributesW(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return candidate;
  }
  return fail(to_utf8(file.wstring()) + " was not found in any folder of PATH");
}

// Reads and drops the child's output until it closes it.
void drain(UniqueHandle output) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(output.get(), buffer, sizeof buffer, &got, nullptr)) {
  }
}

class CreatedChild : public ChildProcess {
 public:
  CreatedChild(PROCESS_INFORMATION info, UniqueHandle input)
      : process_(info.hProcess), thread_(info.hThread), id_(info.dwProcessId), input_(std::move(input)) {}

  unsigned long process_id() const override { return id_; }

  Status write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
      if (!WriteFile(input_.get(), bytes.data(), chunk, &written, nullptr)) return fail(last_error());
      bytes.remove_prefix(written);
    }
    return done();
  }

 private:
  UniqueHandle process_;
  UniqueHandle thread_;
  DWORD id_;
  UniqueHandle input_;
};

struct Pipe {
  UniqueHandle read;
  UniqueHandle write;
};

Result<Pipe> make_pipe() {
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, nullptr, 0)) return fail(last_error());
  return Pipe{UniqueHandle(read), UniqueHandle(write)};
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> start_child_process(const std::string& program,
                                                          const std::vector<std::string>& arguments) {
  auto input = make_pipe();
  if (!input) return fail(input.error());
  auto output = make_pipe();
  if (!output) return fail(output.error());
  Pipe in = std::move(input).value();
  Pipe out = std::move(output).value();
  if (!SetHandleInformation(in.read.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) ||
      !SetHandleInformation(out.write.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
    return fail(last_error());
  UniqueHandle error_copy;
  if (HANDLE error = GetStdHandle(STD_ERROR_HANDLE); error != nullptr && error != INVALID_HANDLE_VALUE) {
    HANDLE copy = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), error, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
      error_copy.reset(copy);
  }

  const auto executable = resolve_program(program);
  if (!executable) return fail(executable.error());
  std::wstring command_line = quoted(executable.value().wstring());
  for (const std::string& argument : arguments) command_line += L" " + quoted(to_wide(argument));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.read.get();
  startup.hStdOutput = out.write.get();
  startup.hStdError = error_copy.get();
  PROCESS_INFORMATION info{};
  // The program is a desktop program without a console: a console child would open a console window of its own.
  if (!CreateProcessW(executable.value().c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &info))
    return fail(last_error());

  // The child holds its own copies now; ours would keep the pipes open after the child has gone.
  in.read.reset();
  out.write.reset();
  std::thread(drain, std::move(out.read)).detach();
  return std::unique_ptr<ChildProcess>(std::make_unique<CreatedChild>(info, std::move(in.write)));
}

}  // namespace murmelo::platform
