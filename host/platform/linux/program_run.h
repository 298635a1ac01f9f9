// Runs a helper program (wl-copy, wl-paste, wtype) to its end with a time limit: no shell, the arguments as given,
// an optional text on its standard input, its standard output and standard error read back.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"

namespace murmelo::platform {

struct ProgramOutcome {
  int exit_status = -1;  // the exit code; -1 when a signal ended it
  std::string output;
  std::string errors;
};

// Fails when the program cannot be started or has not ended within `patience` (it is then killed). `read_output`
// false leaves its standard output and standard error unread (for a program that leaves a child holding them).
Result<ProgramOutcome> run_program(const std::vector<std::string>& arguments, const std::string* input,
                                   std::chrono::milliseconds patience, bool read_output = true);

// "<program>: <its standard error, trimmed>", or its exit status when it said nothing.
std::string program_failure(const std::string& program, const ProgramOutcome& outcome);

}  // namespace murmelo::platform
