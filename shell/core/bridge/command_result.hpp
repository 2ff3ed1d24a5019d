#pragma once
// What parsing and running a native command give back.
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace kestrelwood {

/// A command the bridge will not run, with the text the page receives on the
/// error id.
struct CommandRefusal {
  std::string text;
};

template <class T>
using Parsed = std::variant<T, CommandRefusal>;

/// The outcome of a command: a value for the success id, or a failure text
/// for the error id.
struct CommandResult {
  bool ok = true;
  nlohmann::json value;

  static CommandResult success(nlohmann::json value) { return {true, std::move(value)}; }
  static CommandResult failure(std::string text) { return {false, nlohmann::json(std::move(text))}; }
};

}  // namespace kestrelwood
