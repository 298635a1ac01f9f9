// One running program per user: a second launch hands its working folder and arguments to the running one and
// ends before it makes any window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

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

// The kind of failure of a launch that finds another instance running but cannot hand itself over: it must end
// rather than run a second capsule beside the first (two instances would overwrite each other's settings).
inline constexpr std::string_view kInstanceDoesNotAnswer = "instance-does-not-answer";

// Claims the instance for `app_id`, or hands `self` to the instance that holds it. Fails with the code
// kInstanceDoesNotAnswer when an instance runs but takes no hand-over within 3 s; a failure without that code means
// no instance could be told either way.
Result<InstanceClaim> claim_single_instance(const std::string& app_id, const SecondLaunch& self);

// Hands `self` to the running instance without ever becoming one: true once handed over, false when no instance
// runs. Fails as claim_single_instance does when the running instance does not take it.
Result<bool> hand_over_to_running_instance(const std::string& app_id, const SecondLaunch& self);

}  // namespace murmelo::platform
