#include "shell/shell_slots.h"

namespace murmelo::shell {

ShellSlots& process_slots() {
  static ShellSlots slots;
  return slots;
}

}  // namespace murmelo::shell
