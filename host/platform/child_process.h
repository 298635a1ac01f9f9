// A child program with its standard input on a pipe that the program writes lines to.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace murmelo::platform {

class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  virtual unsigned long process_id() const = 0;
  // Writes all of `bytes` to the child's standard input, resuming after interruptions and partial writes; waits
  // while the pipe is full. A child that has exited makes this fail (never ends the program); the error is the
  // system's description.
  virtual Status write_all(std::string_view bytes) = 0;
};

// Starts `program`, found through the search path, with `arguments`, the program's environment and working
// folder; its standard input and output are new pipes, its standard error is the program's. Whatever the child
// writes to its standard output is read and dropped, so a chatty child never blocks on a full pipe. The child is
// neither waited for nor stopped when the object goes; it then sees its input closed. The error is the system's
// description.
Result<std::unique_ptr<ChildProcess>> start_child_process(const std::string& program,
                                                          const std::vector<std::string>& arguments);

}  // namespace murmelo::platform
