// The temporary files of the atomic replacement (base/atomic_file.h): named after the target, the writing
// process and a counter, so that no two writers ever share one. A process killed between writing its temporary and
// the rename leaves that file behind; the first replacement of a target in a later process removes those of
// processes that are gone, so kills do not pile files up beside settings.json or the sign-in state. A live
// writer's temporary is never touched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace murmelo {

using ProcessId = std::uint64_t;

// "<target>.tmp-<process>-<counter>", the counter counting up within the process.
std::filesystem::path next_temporary_for(const std::filesystem::path& target, ProcessId own_process);

// Once per target and process: removes the target's temporaries whose process `process_is_gone` says has ended.
void remove_stray_temporaries(const std::filesystem::path& target, ProcessId own_process,
                              const std::function<bool(ProcessId)>& process_is_gone);

}  // namespace murmelo
