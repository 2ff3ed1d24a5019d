/*
 * Parses file messages into one command shape and runs them, answering with JSON or a failure
 * text. The scope is asked about the command's paths before the operation starts, and again for
 * the entries found by a folder listing or a recursive removal. File-system calls report through
 * error codes rather than exceptions, so each result is checked before success is answered.
 */
#include "shell/core/services/fs_service.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "shell/core/bridge/message_fields.hpp"
#include "shell/core/bridge/refusal_texts.hpp"
#include "shell/core/text/utf8.hpp"

namespace kestrelwood {

namespace fs = std::filesystem;

namespace {

// A name not in this table is refused. A new operation needs an entry here and a case in
// runFsCommand; parsing needs one only when it takes more than `path` and `recursive`.
const std::map<std::string, FsOperation, std::less<>> kOperations = {
    {"readTextFile", FsOperation::ReadTextFile}, {"readFile", FsOperation::ReadFile},
    {"writeTextFile", FsOperation::WriteTextFile}, {"writeFile", FsOperation::WriteFile},
    {"readDir", FsOperation::ReadDir},           {"copyFile", FsOperation::CopyFile},
    {"createDir", FsOperation::CreateDir},       {"removeFile", FsOperation::RemoveFile},
    {"removeDir", FsOperation::RemoveDir},       {"rename", FsOperation::Rename},
    {"exists", FsOperation::Exists},
};

std::string bytesFrom(const nlohmann::json& message) {
  const auto it = message.find("contents");
  if (it == message.end() || !it->is_array()) throw MalformedMessage("`contents` must be a list of bytes.");
  std::string bytes;
  bytes.reserve(it->size());
  for (const auto& b : *it) {
    // The value is compared at full width before it is narrowed, so 256 is refused instead of
    // wrapping to 0. Negative numbers, fractions and strings fail the first test.
    if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255)
      throw MalformedMessage("`contents` must be a list of bytes.");
    bytes.push_back(static_cast<char>(b.get<std::uint64_t>()));
  }
  return bytes;
}

CommandResult outsideScope() { return CommandResult::failure("The path is outside the file-system scope."); }

CommandResult failed(std::string_view what, const std::error_code& ec) {
  return CommandResult::failure(std::string(what) + ": " + toValidUtf8(ec.message()));
}

std::optional<std::string> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return data;
}

/// True when the scope allows every entry below `folder`. A recursive
/// removal would otherwise delete what the scope keeps from the Fs module,
/// such as the ".git" folder of a project folder. Links are not followed.
bool everyEntryInScope(const std::string& folder, const FsScope& scope, std::error_code& ec) {
  // An error ends the walk early and still returns true, so the result means something only when
  // `ec` is clear. The caller has to check both.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (!scope.isAllowed(it->path().string())) return false;
  return true;
}

bool writeAll(const std::string& path, const std::string& data) {
  // Creates the file when it is missing, and empties an existing one before the new contents go
  // in.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  return static_cast<bool>(out);
}

}  // namespace

Parsed<FsCommand> parseFsCommand(const std::string& name, const nlohmann::json& message) {
  const auto op = kOperations.find(name);
  if (op == kOperations.end()) return CommandRefusal{std::string(refusal::kRefusedCommand)};
  try {
    FsCommand command{op->second, {}, {}, {}, false};
    switch (command.operation) {
      case FsOperation::CopyFile:
        command.path = requiredString(message, "source");
        command.target = requiredString(message, "destination");
        break;
      case FsOperation::Rename:
        command.path = requiredString(message, "oldPath");
        command.target = requiredString(message, "newPath");
        break;
      case FsOperation::WriteTextFile:
        command.path = requiredString(message, "path");
        command.contents = requiredString(message, "contents");
        break;
      case FsOperation::WriteFile:
        command.path = requiredString(message, "path");
        command.contents = bytesFrom(message);
        break;
      default:
        command.path = requiredString(message, "path");
        // Read for all the remaining operations, though only CreateDir and RemoveDir use it when
        // run.
        command.recursive = optionalBool(message, "recursive").value_or(false);
    }
    return command;
  } catch (const MalformedMessage& e) {
    return CommandRefusal{"Invalid " + name + " message: " + e.what()};
  }
}

CommandResult runFsCommand(const FsCommand& c, const FsScope& scope) {
  if (!scope.isAllowed(c.path)) return outsideScope();
  const bool twoPaths = c.operation == FsOperation::CopyFile || c.operation == FsOperation::Rename;
  // Limited to two-path operations because `target` is empty for the others, and the scope denies
  // an empty path.
  if (twoPaths && !scope.isAllowed(c.target)) return outsideScope();

  std::error_code ec;
  switch (c.operation) {
    case FsOperation::ReadTextFile:
    case FsOperation::ReadFile: {
      auto data = readAll(c.path);
      if (!data) return CommandResult::failure("The file could not be read.");
      // Invalid bytes must be replaced, since the JSON library by default throws when it
      // serialises a string that is not UTF-8.
      if (c.operation == FsOperation::ReadTextFile) return CommandResult::success(toValidUtf8(*data));
      nlohmann::json bytes = nlohmann::json::array();
      // Reading each char as unsigned makes byte 0xFF the number 255 and not -1.
      for (unsigned char b : *data) bytes.push_back(b);
      return CommandResult::success(std::move(bytes));
    }
    case FsOperation::WriteTextFile:
    case FsOperation::WriteFile:
      if (!writeAll(c.path, c.contents)) return CommandResult::failure("The file could not be written.");
      return CommandResult::success(nullptr);
    case FsOperation::ReadDir: {
      nlohmann::json entries = nlohmann::json::array();
      std::vector<fs::directory_entry> found;
      // Entries are collected first because the directory iterator gives them in no particular
      // order. If the walk fails partway, the partial list is discarded and the error answered.
      for (fs::directory_iterator it(c.path, ec), end; !ec && it != end; it.increment(ec)) found.push_back(*it);
      if (ec) return failed("The folder could not be read", ec);
      std::sort(found.begin(), found.end(),
                [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
      for (const auto& entry : found) {
        const std::string path = entry.path().string();
        // An entry outside the scope is left out without an error, so the list can be shorter than
        // the folder.
        if (!scope.isAllowed(path)) continue;
        // A failed type lookup gives false for that field and does not spoil the listing. The
        // first two lookups follow links and the third does not, so a link to a folder has both
        // isDirectory and isSymlink true.
        std::error_code ignored;
        entries.push_back({{"name", toValidUtf8(entry.path().filename().string())},
                           {"path", toValidUtf8(path)},
                           {"isDirectory", entry.is_directory(ignored)},
                           {"isFile", entry.is_regular_file(ignored)},
                           {"isSymlink", entry.is_symlink(ignored)}});
      }
      return CommandResult::success(std::move(entries));
    }
    case FsOperation::CopyFile:
      // Without this option an existing destination would be an error.
      fs::copy_file(c.path, c.target, fs::copy_options::overwrite_existing, ec);
      if (ec) return failed("The file could not be copied", ec);
      return CommandResult::success(nullptr);
    case FsOperation::CreateDir:
      // The recursive form also creates missing parents; the plain one fails when the parent is
      // missing. A folder that already exists counts as success in both.
      if (c.recursive) fs::create_directories(c.path, ec);
      else fs::create_directory(c.path, ec);
      if (ec) return failed("The folder could not be created", ec);
      return CommandResult::success(nullptr);
    case FsOperation::RemoveFile:
      // symlink_status looks at the link itself, so a link to a folder is not taken for a folder,
      // and the removal below deletes the link and leaves its target alone.
      if (fs::is_directory(fs::symlink_status(c.path, ec))) return CommandResult::failure("The path is a folder.");
      fs::remove(c.path, ec);
      if (ec) return failed("The file could not be removed", ec);
      return CommandResult::success(nullptr);
    case FsOperation::RemoveDir:
      // A link to a folder is turned away here, and so is a path that does not exist.
      if (!fs::is_directory(fs::symlink_status(c.path, ec))) return CommandResult::failure("The path is not a folder.");
      if (c.recursive) {
        // Must finish before remove_all starts, so that one denied entry leaves the whole folder
        // untouched.
        if (!everyEntryInScope(c.path, scope, ec)) return outsideScope();
        if (ec) return failed("The folder could not be read", ec);
        fs::remove_all(c.path, ec);
      } else {
        // Removes the folder only when it is empty; otherwise the error is answered below.
        fs::remove(c.path, ec);
      }
      if (ec) return failed("The folder could not be removed", ec);
      return CommandResult::success(nullptr);
    case FsOperation::Rename:
      fs::rename(c.path, c.target, ec);
      if (ec) return failed("The path could not be renamed", ec);
      return CommandResult::success(nullptr);
    case FsOperation::Exists:
      // A missing path is the answer false and not a failure, so `ec` is not examined.
      return CommandResult::success(fs::exists(fs::symlink_status(c.path, ec)));
  }
  // Each listed operation returns inside the switch; this covers a value without a case.
  return CommandResult::failure(std::string(refusal::kRefusedCommand));
}

}  // namespace kestrelwood
