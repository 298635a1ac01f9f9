// Timestamps for the benchmarks: with MURMELO_TRACE set, each traced step (of start-up, of a hold) writes one
// "[trace] <step> <epoch ms>" line, on the same clock as the benchmark's own, so the two can be laid end to end.
// Without the variable it writes nothing.
#pragma once

#include <string_view>

namespace murmelo {

void trace_step(std::string_view step);

}  // namespace murmelo
