#include "service/core/dismissals/dismissal_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "service/core/file_descriptor.hpp"
#include "service/core/files/disk_tree.hpp"
#include "service/core/files/file_tree.hpp"

namespace kestrelwood::dismissals {
namespace {

constexpr const char* kFolderName = "kestrelwood";
constexpr const char* kFileName = "dismissed.json";
// A few hundred bytes per dismissal: anything far larger is not ours.
constexpr std::uint64_t kMaxFileBytes = 8ull << 20;

// Every read-change-write of any repository's file, one at a time, so two
// dismissals made at once both stay.
std::mutex& changeMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string problemText(const files::FileStatus& status) {
  switch (status.problem) {
    case files::FileProblem::Link: return "it is a symbolic link (" + status.part + "), which is never followed";
    case files::FileProblem::NotAFolder: return status.part + " is not a folder";
    case files::FileProblem::NotRegular: return "it is not a regular file";
    case files::FileProblem::TooLarge: return "it is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    default: break;
  }
  const std::string reason = status.errorText();
  if (status.step.empty()) return reason.empty() ? std::string("it cannot be read") : reason;
  return "could not " + std::string(status.step) + (reason.empty() ? "" : ": " + reason);
}

[[noreturn]] void unreadable(const std::string& path, const std::string& why) {
  throw DismissalFileError("The dismissed findings in " + path + " cannot be read: " + why +
                           ". Fix or remove the file; it is left as it is.");
}

[[noreturn]] void unwritable(const std::string& path, const std::string& why) {
  throw DismissalFileError("The dismissed findings could not be saved in " + path + ": " + why + ".");
}

}  // namespace

DismissalStore::DismissalStore(const repository::GitRepository& repo)
    : gitFolder_(repo.commonGitFolder()), path_(gitFolder_ + "/" + kFolderName + "/" + kFileName) {}

std::vector<Dismissal> DismissalStore::read() const {
  files::FileStatus opened;
  const auto tree = files::openDiskTree(gitFolder_, opened);
  if (!tree) unreadable(path_, "its git folder cannot be opened: " + problemText(opened));
  files::FileSnapshot snapshot;
  const auto status = tree->read(std::string(kFolderName) + "/" + kFileName, snapshot, kMaxFileBytes);
  if (status.problem == files::FileProblem::Missing) return {};
  if (!status.ok()) unreadable(path_, problemText(status));
  try {
    return readDismissalFileText(snapshot.bytes);
  } catch (const MalformedDismissals& error) {
    unreadable(path_, error.what());
  }
}

void DismissalStore::dismiss(const Dismissal& dismissal) {
  const std::lock_guard lock(changeMutex());
  auto dismissals = read();
  const auto found = std::find_if(dismissals.begin(), dismissals.end(),
                                  [&](const Dismissal& d) { return d.fingerprint == dismissal.fingerprint; });
  if (found == dismissals.end()) {
    dismissals.push_back(dismissal);
  } else {
    found->reason = dismissal.reason;
    if (!dismissal.rule.empty() || !dismissal.file.empty() || !dismissal.title.empty()) {
      found->rule = dismissal.rule;
      found->file = dismissal.file;
      found->title = dismissal.title;
    }
  }
  write(dismissals);
}

bool DismissalStore::undismiss(const std::string& fingerprint) {
  const std::lock_guard lock(changeMutex());
  auto dismissals = read();
  const auto kept = std::remove_if(dismissals.begin(), dismissals.end(),
                                   [&](const Dismissal& d) { return d.fingerprint == fingerprint; });
  if (kept == dismissals.end()) return false;
  dismissals.erase(kept, dismissals.end());
  write(dismissals);
  return true;
}

void DismissalStore::write(const std::vector<Dismissal>& dismissals) const {
  const FileDescriptor git(::open(gitFolder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!git) unwritable(path_, "its git folder cannot be opened: " + std::string(std::strerror(errno)));
  const FileDescriptor folder = files::openPrivateFolderAt(git.get(), kFolderName);
  if (!folder) unwritable(path_, "could not make or open its folder: " + std::string(std::strerror(errno)));
  const auto written = files::replaceFileAt(folder.get(), kFileName, dismissalFileText(dismissals), 0600);
  if (!written.ok()) unwritable(path_, problemText(written));
}

}  // namespace kestrelwood::dismissals
