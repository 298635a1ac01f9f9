/*
 * Stores named commands and runs them along one path: a plain handler is wrapped as a job that
 * answers before it returns, so dispatch() deals only with jobs. It finds the entry, checks the
 * declared arguments in their declared order, then starts the job with an answer that works once.
 * An unknown name, a bad argument and an exception derived from std::exception reach the caller
 * through the same answer as a result does.
 */
#include "core/command_table.h"

#include <cmath>
#include <exception>
#include <memory>
#include <optional>

namespace murmelo {
namespace {

bool is_unsigned_integer(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return true;
  if (value.is_number_integer()) return value.get<int64_t>() >= 0;
  // The page's numbers are doubles: 300.0 is an unsigned integer, 300.5 or -1.0 is not.
  if (value.is_number_float()) {
    // The upper limit is 2 to the 53rd, up to which a double holds every whole number exactly. The
    // finite test comes first, so NaN and infinity are refused before the comparisons.
    const double d = value.get<double>();
    return std::isfinite(d) && d >= 0 && d <= 9007199254740992.0 && std::floor(d) == d;
  }
  return false;
}

bool has_type(const nlohmann::json& value, ArgType type) {
  switch (type) {
    case ArgType::kText: return value.is_string();
    case ArgType::kBoolean: return value.is_boolean();
    case ArgType::kNumber: return value.is_number();
    case ArgType::kUnsigned: return is_unsigned_integer(value);
  }
  return false;
}

const char* type_name(ArgType type) {
  switch (type) {
    case ArgType::kText: return "a text";
    case ArgType::kBoolean: return "a boolean";
    case ArgType::kNumber: return "a number";
    case ArgType::kUnsigned: return "an unsigned integer";
  }
  return "?";
}

}  // namespace

uint64_t CommandArgs::unsigned_integer(std::string_view name) const {
  const auto& value = object_.at(name);
  // Relies on dispatch() having checked the argument as kUnsigned: a float is then whole and in
  // range, so the cast loses nothing, and 300.0 gives 300.
  if (value.is_number_float()) return static_cast<uint64_t>(value.get<double>());
  return value.get<uint64_t>();
}

void CommandTable::add(std::string name, std::vector<ArgSpec> args, CommandHandler handler) {
  add_job(std::move(name), std::move(args),
          [handler = std::move(handler)](const CommandArgs& call, Answer answer) { answer(handler(call)); });
}

void CommandTable::add_job(std::string name, std::vector<ArgSpec> args, CommandJob job) {
  entries_.insert_or_assign(std::move(name), Entry{std::move(args), std::move(job)});
}

bool CommandTable::has(std::string_view name) const { return entries_.contains(name); }

std::map<std::string, std::vector<ArgSpec>, std::less<>> CommandTable::declared() const {
  std::map<std::string, std::vector<ArgSpec>, std::less<>> commands;
  for (const auto& [name, entry] : entries_) commands.emplace(name, entry.args);
  return commands;
}

void CommandTable::dispatch(std::string_view name, const nlohmann::json& args, Answer answer) const {
  auto entry = entries_.find(name);
  if (entry == entries_.end()) return answer(fail(kBridgeUnknownCommand, "unknown command: " + std::string(name)));
  static const nlohmann::json kNoArguments = nlohmann::json::object();
  // Null counts as an empty object, so a command without declared arguments runs, while one with
  // some reports its first as missing.
  const nlohmann::json& object = args.is_null() ? kNoArguments : args;
  if (!object.is_object()) {
    return answer(fail(kBridgeBadArguments, std::string(name) + ": the arguments must be an object"));
  }
  // Looks only at what was declared: extra members are not reported, and the first fault ends the
  // call.
  for (const auto& declared : entry->second.args) {
    auto value = object.find(declared.name);
    if (value == object.end()) {
      return answer(fail(kBridgeBadArguments, std::string(name) + ": missing argument '" + declared.name + "'"));
    }
    if (!has_type(*value, declared.type)) {
      return answer(fail(kBridgeBadArguments,
                         std::string(name) + ": argument '" + declared.name + "' must be " + type_name(declared.type)));
    }
  }
  // Shared so that a job that threw after answering is not answered twice.
  auto answered = std::make_shared<bool>(false);
  Answer once = [answer, answered](CommandResult result) {
    // The flag goes up before the answer is called, so if the answer itself throws, the catch
    // below does not call it again.
    if (*answered) return;
    *answered = true;
    answer(std::move(result));
  };
  try {
    entry->second.job(CommandArgs(object), once);
  } catch (const std::exception& error) {
    // A library's exception must not take the event loop down with it; the caller gets it as the command's error.
    once(fail(std::string(name) + ": " + error.what()));
  }
}

CommandResult CommandTable::invoke(std::string_view name, const nlohmann::json& args) const {
  std::optional<CommandResult> result;
  dispatch(name, args, [&result](CommandResult answer) { result = std::move(answer); });
  if (!result) return fail(std::string(name) + ": answers later");
  return std::move(*result);
}

}  // namespace murmelo
