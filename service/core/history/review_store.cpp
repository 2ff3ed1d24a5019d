#include "service/core/history/review_store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <tuple>

#include "service/core/file_descriptor.hpp"
#include "service/core/files/disk_tree.hpp"
#include "service/core/files/file_tree.hpp"
#include "service/core/history/review_id.hpp"
#include "service/core/history/sha256.hpp"

namespace kestrelwood::history {
namespace {

constexpr std::size_t kRepositoryKeyLength = 24;
constexpr std::string_view kSuffix = ".json";
// A stored review holds a summary and messages; anything far larger is not ours.
constexpr std::uint64_t kMaxFileBytes = 64ull << 20;

std::string repositoryKey(const std::string& repoPath) { return sha256Hex(repoPath).substr(0, kRepositoryKeyLength); }

bool isRepositoryKey(std::string_view name) {
  return name.size() == kRepositoryKeyLength &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isReviewFileName(std::string_view name) {
  return name.ends_with(kSuffix) && isReviewId(name.substr(0, name.size() - kSuffix.size()));
}

std::string errnoText(int error) { return std::strerror(error); }

[[noreturn]] void fail(const std::string& step, int error) {
  throw std::runtime_error(step + ": " + errnoText(error));
}

/// Makes `path` and each missing folder above it, private (0700).
void makeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string partial = path.substr(0, slash);
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) fail("make the folder " + partial, errno);
    if (slash == std::string::npos) break;
  }
}

FileDescriptor openFolder(const std::string& path) {
  return FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

/// The names in the open folder `folder` (its own descriptor is left as it was).
std::vector<std::string> folderNames(int folder) {
  std::vector<std::string> names;
  const int copy = ::dup(folder);
  if (copy < 0) return names;
  DIR* listing = ::fdopendir(copy);
  if (!listing) {
    ::close(copy);
    return names;
  }
  ::rewinddir(listing);
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  ::closedir(listing);
  return names;
}

std::string fileProblemText(const files::FileStatus& status) {
  switch (status.problem) {
    case files::FileProblem::Link: return "it is a symbolic link";
    case files::FileProblem::NotRegular: return "it is not a regular file";
    case files::FileProblem::TooLarge: return "it is too large";
    default: return status.errorText().empty() ? std::string("it cannot be read") : status.errorText();
  }
}

}  // namespace

std::string defaultReviewsFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/kestrelwood/reviews";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state/kestrelwood/reviews";
  return {};
}

ReviewStore::ReviewStore(std::string folder, std::size_t perRepository, Log log)
    : folder_(std::move(folder)), perRepository_(perRepository), log_(std::move(log)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

void ReviewStore::log(const std::string& line) const {
  if (log_) {
    log_(line);
  } else {
    std::cerr << "kestrelwood-review: " << line << std::endl;
  }
}

void ReviewStore::save(const StoredReview& review) {
  if (!isReviewId(review.id)) throw std::runtime_error("\"" + review.id + "\" is not a review id");
  if (folder_.empty() || folder_[0] != '/') throw std::runtime_error("no folder to store reviews in");
  const std::string bytes = storedReviewJson(review).dump();
  const std::lock_guard lock(saveMutex_);

  makeFolders(folder_);
  const FileDescriptor root = openFolder(folder_);
  if (!root) fail("open " + folder_, errno);
  // The history is the user's alone, even if the folder was made by hand.
  (void)::fchmod(root.get(), 0700);
  const std::string key = repositoryKey(review.repoPath);
  const FileDescriptor repository = files::openPrivateFolderAt(root.get(), key);
  if (!repository) fail("make or open the repository's folder", errno);

  const auto written = files::replaceFileAt(repository.get(), review.id + std::string(kSuffix), bytes, 0600);
  if (!written.ok()) throw std::runtime_error(std::string(written.step) + ": " + written.errorText());
  prune(repository.get(), review.repoPath);
}

void ReviewStore::prune(int repositoryFolder, const std::string& repoPath) {
  // Counting names is cheap; the files are read only when some must go.
  const auto names = folderNames(repositoryFolder);
  if (static_cast<std::size_t>(std::count_if(names.begin(), names.end(), isReviewFileName)) <= perRepository_) return;
  const auto stored = list(repoPath);
  for (std::size_t i = perRepository_; i < stored.size(); ++i) {
    const std::string name = stored[i].id + std::string(kSuffix);
    if (::unlinkat(repositoryFolder, name.c_str(), 0) != 0 && errno != ENOENT) {
      log("review history: could not drop the old review " + name + ": " + errnoText(errno));
    }
  }
}

std::optional<StoredReview> ReviewStore::readFile(const std::string& relative) const {
  files::FileStatus opened;
  const auto tree = files::openDiskTree(folder_, opened);
  if (!tree) return std::nullopt;
  files::FileSnapshot snapshot;
  if (const auto read = tree->read(relative, snapshot, kMaxFileBytes); !read.ok()) {
    if (read.problem != files::FileProblem::Missing) {
      log("review history: skipped " + folder_ + "/" + relative + ": " + fileProblemText(read));
    }
    return std::nullopt;
  }
  const auto json = nlohmann::json::parse(snapshot.bytes, nullptr, false);
  try {
    if (json.is_discarded()) throw std::runtime_error("not JSON");
    auto review = readStoredReview(json);
    if (review.id + std::string(kSuffix) != relative.substr(relative.rfind('/') + 1)) {
      throw std::runtime_error("its id is not its name");
    }
    return review;
  } catch (const std::runtime_error& error) {
    log("review history: skipped " + folder_ + "/" + relative + ": " + error.what());
    return std::nullopt;
  }
}

std::vector<StoredReview> ReviewStore::list(const std::string& repoPath) const {
  std::vector<StoredReview> reviews;
  if (folder_.empty()) return reviews;
  const std::string key = repositoryKey(repoPath);
  const FileDescriptor root = openFolder(folder_);
  if (!root) return reviews;
  const FileDescriptor repository(::openat(root.get(), key.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!repository) return reviews;
  for (const auto& name : folderNames(repository.get())) {
    if (!isReviewFileName(name)) continue;
    if (auto review = readFile(key + "/" + name); review && review->repoPath == repoPath) {
      reviews.push_back(std::move(*review));
    }
  }
  std::sort(reviews.begin(), reviews.end(), [](const StoredReview& a, const StoredReview& b) {
    return std::tie(b.startedAtMicros, b.id) < std::tie(a.startedAtMicros, a.id);
  });
  return reviews;
}

std::optional<StoredReview> ReviewStore::find(std::string_view id) const {
  if (!isReviewId(id) || folder_.empty()) return std::nullopt;
  const FileDescriptor root = openFolder(folder_);
  if (!root) return std::nullopt;
  for (const auto& key : folderNames(root.get())) {
    if (!isRepositoryKey(key)) continue;
    if (auto review = readFile(key + "/" + std::string(id) + std::string(kSuffix))) return review;
  }
  return std::nullopt;
}

std::optional<StoredReview> ReviewStore::newest(const std::string& repoPath, const std::string& baseBranch,
                                                const std::string& targetBranch) const {
  for (auto& review : list(repoPath)) {
    if (review.baseBranch == baseBranch && review.targetBranch == targetBranch) return std::move(review);
  }
  return std::nullopt;
}

}  // namespace kestrelwood::history
