// Timestamps for the benchmarks: with MURMELO_TRACE set, each traced step (of start-up, of a hold) writes one
// "[trace] <step> <epoch ms>" line, on the same clock as the benchmark's own, so the two can be laid end to end.
// Without the variable it writes nothing.
#pragma once

#include <string_view>

namespace murmelo {

// `step` and `name` are joined with a space (a bridge call and its name, a served file and its path) only when
// tracing is on, so the calls on every bridge message cost nothing otherwise.
void trace_step(std::string_view step, std::string_view name = {});

}  // namespace murmelo
