/*
 * Each temporary carries its writer's process number in its name, and the sweep reads that number
 * back to decide which files may go. Naming and sweeping rest on the same prefix, so a change to
 * the form of the name has to reach both the builder and the parser. The counter and the set of
 * swept targets last as long as the process and are shared by its threads.
 */
#include "base/stray_temporaries.h"

#include <atomic>
#include <charconv>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace murmelo {
namespace fs = std::filesystem;
namespace {

std::string temporary_prefix(const fs::path& target) { return target.filename().string() + ".tmp-"; }

}  // namespace

fs::path next_temporary_for(const fs::path& target, ProcessId own_process) {
  static std::atomic<unsigned> counter{0};
  fs::path temporary = target;
  temporary.replace_filename(temporary_prefix(target) + std::to_string(own_process) + "-" +
                             std::to_string(counter++));
  return temporary;
}

void remove_stray_temporaries(const fs::path& target, ProcessId own_process,
                              const std::function<bool(ProcessId)>& process_is_gone) {
  static std::mutex lock;
  static std::set<fs::path> swept;
  {
    std::lock_guard guard(lock);
    // The target is marked before the sweep, so a folder that cannot be read is not tried again in
    // this process.
    if (!swept.insert(target).second) return;
  }
  const std::string prefix = temporary_prefix(target);
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    // For "settings.json.tmp-412-7" the rest is "412-7" and the digits are "412".
    const std::string_view digits = rest.substr(0, rest.find('-'));
    ProcessId process = 0;
    const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), process);
    // A file under the own number may be one that another thread is still writing.
    if (failed != std::errc{} || end != digits.data() + digits.size() || process == 0 || process == own_process) {
      continue;
    }
    if (process_is_gone(process)) fs::remove(entry.path(), error);
  }
}

}  // namespace murmelo
