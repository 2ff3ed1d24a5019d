#pragma once
// The Fs module: files and folders, each path only inside the file-system
// scope. Paths are absolute.
//
//   readTextFile  { path }                      → string (invalid UTF-8 as U+FFFD)
//   readFile      { path }                      → [byte...]
//   writeTextFile { path, contents: string }    → null
//   writeFile     { path, contents: [byte...] } → null
//   readDir       { path }                      → [{ name, path, isDirectory, isFile, isSymlink }]
//                                                  (entries inside the scope, by name)
//   copyFile      { source, destination }       → null
//   createDir     { path, recursive? }          → null
//   removeFile    { path }                      → null
//   removeDir     { path, recursive? }          → null (recursive: only when
//                                                  every entry below is inside the scope)
//   rename        { oldPath, newPath }          → null
//   exists        { path }                      → bool
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/bridge/command_result.hpp"
#include "shell/core/services/fs_scope.hpp"

namespace kestrelwood {

enum class FsOperation {
  ReadTextFile,
  ReadFile,
  WriteTextFile,
  WriteFile,
  ReadDir,
  CopyFile,
  CreateDir,
  RemoveFile,
  RemoveDir,
  Rename,
  Exists,
};

struct FsCommand {
  FsOperation operation;
  std::string path;    // the path, the source or the old path
  std::string target;  // the destination or the new path
  std::string contents;
  bool recursive = false;
};

Parsed<FsCommand> parseFsCommand(const std::string& name, const nlohmann::json& message);
CommandResult runFsCommand(const FsCommand& command, const FsScope& scope);

}  // namespace kestrelwood
