// One running program per user: a second launch hands its working folder and arguments to the running one and
// ends before it makes any window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"

namespace murmelo::platform {

struct SecondLaunch {
  std::string working_directory;
  std::vector<std::string> arguments;
};

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
  // Delivers every later launch's hand-over on the event-loop thread. Launches that arrived before this call
  // wait and are delivered then.
  virtual void on_second_launch(std::function<void(SecondLaunch)> callback) = 0;
};

struct InstanceClaim {
  std::unique_ptr<SingleInstance> primary;  // empty when another instance runs and `self` was handed to it
};

// Claims the instance for `app_id`, or hands `self` to the instance that holds it.
Result<InstanceClaim> claim_single_instance(const std::string& app_id, const SecondLaunch& self);

}  // namespace murmelo::platform
