// The page's named commands: name -> declared arguments -> handler. Arguments are checked against their
// declaration before any handler body runs, so a handler only ever sees what it asked for. Most commands answer
// at once; a job (a paste, which pauses for other programs) answers when its work is done, and the event loop
// serves other requests meanwhile.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace murmelo {

enum class ArgType { kText, kBoolean, kNumber, kUnsigned };

struct ArgSpec {
  std::string name;
  ArgType type;
};

// The decoded arguments of one call; every declared argument is present with its declared JSON type.
class CommandArgs {
 public:
  explicit CommandArgs(const nlohmann::json& object) : object_(object) {}
  std::string text(std::string_view name) const { return object_.at(name).get<std::string>(); }
  bool boolean(std::string_view name) const { return object_.at(name).get<bool>(); }
  double number(std::string_view name) const { return object_.at(name).get<double>(); }
  uint64_t unsigned_integer(std::string_view name) const;

 private:
  const nlohmann::json& object_;
};

using CommandResult = Result<nlohmann::json>;

// The bridge's error codes (host/core/bridge_contract.json) for failures the bridge itself finds; a command's own
// kinds of failure carry their codes (for example the microphone's).
inline constexpr std::string_view kBridgeFailed = "failed";
inline constexpr std::string_view kBridgeUnknownCommand = "unknown-command";
inline constexpr std::string_view kBridgeBadArguments = "bad-arguments";
inline constexpr std::string_view kBridgeBadRequest = "bad-request";

using CommandHandler = std::function<CommandResult(const CommandArgs&)>;
// Receives a command's result, once, on the event-loop thread.
using Answer = std::function<void(CommandResult)>;
// Starts a command's work and hands `answer` on to be called when it is done. The arguments live only for the
// call: the job copies what it keeps.
using CommandJob = std::function<void(const CommandArgs&, Answer answer)>;

class CommandTable {
 public:
  // Adding a name twice replaces the earlier entry.
  void add(std::string name, std::vector<ArgSpec> args, CommandHandler handler);
  void add_job(std::string name, std::vector<ArgSpec> args, CommandJob job);
  bool has(std::string_view name) const;
  // Every command by name with its declared arguments: what the bridge's contract is held against.
  std::map<std::string, std::vector<ArgSpec>, std::less<>> declared() const;
  // Runs the command; `answer` gets its JSON answer (null when it has none) or its failure: at once, or for a job
  // when the job is done. Bad arguments are answered at once, before any work starts.
  void dispatch(std::string_view name, const nlohmann::json& args, Answer answer) const;
  // dispatch() for a caller that needs the result now: a job that has not answered by the time it returns is an
  // error.
  CommandResult invoke(std::string_view name, const nlohmann::json& args) const;

 private:
  struct Entry {
    std::vector<ArgSpec> args;
    CommandJob job;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace murmelo
