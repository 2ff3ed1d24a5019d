// The store on disk: what a restart finds again, the limit per repository,
// files it cannot read, permissions, and a disk that refuses the write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "service/core/history/review_id.hpp"
#include "service/core/history/review_store.hpp"
#include "tests/shell/temp_dir.hpp"

namespace kestrelwood::history {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

StoredReview reviewOf(const std::string& repoPath, const std::string& target = "feature") {
  StoredReview review;
  review.id = newReviewId();
  review.startedAtMicros = reviewStartTime();
  review.repoPath = repoPath;
  review.baseBranch = "main";
  review.targetBranch = target;
  review.provider = "local";
  review.summary = "Reviewed 1 file.";
  StoredSuggestion open{"high", "security", "main.tf", 12, "**Open to the world**", "0123456789abcdef", true,
                        review::Fix{12, {"  cidr = \"0.0.0.0/0\""}, {"  cidr = \"10.0.0.0/8\""}}};
  review.suggestions = {open, {"low", "style", "", 0, "A note", "fedcba9876543210", false, std::nullopt}};
  return review;
}

std::vector<std::string> idsOf(const std::vector<StoredReview>& reviews) {
  std::vector<std::string> ids;
  for (const auto& review : reviews) ids.push_back(review.id);
  return ids;
}

mode_t permissionsOf(const fs::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

/// The one folder the store made for a repository.
fs::path repositoryFolder(const fs::path& root) {
  for (const auto& entry : fs::directory_iterator(root)) return entry.path();
  return {};
}

TEST(ReviewStore, ARestartedStoreListsNewestFirstAndFindsEachReviewWhole) {
  TempDir state;
  const std::string folder = state / "kestrelwood/reviews";
  const auto first = reviewOf("/src/app");
  const auto second = reviewOf("/src/app", "other");
  const auto elsewhere = reviewOf("/src/tool");
  {
    ReviewStore store(folder);
    for (const auto& review : {first, second, elsewhere}) store.save(review);
  }
  const ReviewStore restarted(folder);
  EXPECT_EQ(idsOf(restarted.list("/src/app")), (std::vector<std::string>{second.id, first.id}));
  EXPECT_EQ(idsOf(restarted.list("/src/tool")), std::vector<std::string>{elsewhere.id});
  EXPECT_TRUE(restarted.list("/src/none").empty());
  EXPECT_EQ(restarted.newest("/src/app", "main", "feature")->id, first.id);

  const auto found = restarted.find(first.id);
  ASSERT_TRUE(found);
  EXPECT_EQ(storedReviewJson(*found), storedReviewJson(first));
  EXPECT_EQ(found->counts().high, 1);
  EXPECT_EQ(found->counts().low, 1);
  EXPECT_FALSE(restarted.find(newReviewId()));
}

TEST(ReviewStore, FoldersArePrivateAndFilesReadableByTheUserAlone) {
  TempDir state;
  const fs::path root = state / "new/kestrelwood/reviews";
  ReviewStore store(root.string());
  const auto review = reviewOf("/src/app");
  store.save(review);
  const auto repository = repositoryFolder(root);
  for (const auto& folder : {root, root.parent_path(), repository}) EXPECT_EQ(permissionsOf(folder), 0700u) << folder;
  EXPECT_EQ(permissionsOf(repository / (review.id + ".json")), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(repository), fs::directory_iterator()), 1) << "no temporary file left";
}

TEST(ReviewStore, KeepsTheNewestFiftyOfARepository) {
  TempDir state;
  ReviewStore store(state / "reviews");
  std::vector<std::string> saved;
  for (int i = 0; i < 51; ++i) {
    const auto review = reviewOf("/src/app");
    store.save(review);
    saved.push_back(review.id);
  }
  const auto kept = idsOf(store.list("/src/app"));
  ASSERT_EQ(kept.size(), 50u);
  EXPECT_EQ(kept.front(), saved.back());
  EXPECT_EQ(kept.back(), saved[1]);
  EXPECT_FALSE(store.find(saved.front())) << "the oldest is dropped";
  EXPECT_EQ(std::distance(fs::directory_iterator(repositoryFolder(state / "reviews")), fs::directory_iterator()), 50);
}

TEST(ReviewStore, SkipsFilesItCannotReadWithOneLogLineEach) {
  TempDir state;
  std::vector<std::string> logLines;
  ReviewStore store(state / "reviews", ReviewStore::kDefaultPerRepository,
                    [&](const std::string& line) { logLines.push_back(line); });
  const auto good = reviewOf("/src/app");
  store.save(good);
  const auto folder = repositoryFolder(state / "reviews");
  const std::string corrupt = newReviewId(), otherFormat = newReviewId(), misnamed = newReviewId();
  std::ofstream(folder / (corrupt + ".json")) << "{\"format\": 1, \"id\": tru";
  std::ofstream(folder / (otherFormat + ".json")) << "{\"format\": 99}";
  std::ofstream(folder / (misnamed + ".json")) << storedReviewJson(reviewOf("/src/app")).dump();
  std::ofstream(folder / "notes.txt") << "not a review";

  EXPECT_EQ(idsOf(store.list("/src/app")), std::vector<std::string>{good.id});
  EXPECT_EQ(logLines.size(), 3u);
  for (const auto& line : logLines) EXPECT_NE(line.find("skipped"), std::string::npos) << line;
  EXPECT_FALSE(store.find(corrupt));
}

TEST(ReviewStore, AFailedWriteThrowsAndLeavesEveryStoredReviewWhole) {
  TempDir state;
  ReviewStore store(state / "reviews");
  const auto kept = reviewOf("/src/app");
  store.save(kept);
  const auto folder = repositoryFolder(state / "reviews");

  // A disk with no room: past RLIMIT_FSIZE a write fails (EFBIG) once the
  // signal that would end the process is ignored.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = saved;
  tight.rlim_cur = 64;
  ::setrlimit(RLIMIT_FSIZE, &tight);
  const auto refused = reviewOf("/src/app");
  EXPECT_THROW(store.save(refused), std::runtime_error);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(idsOf(store.list("/src/app")), std::vector<std::string>{kept.id});
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no temporary file left";

  // A store folder that is a file cannot be made at all.
  state.file("not-a-folder");
  ReviewStore blocked(state / "not-a-folder/reviews");
  EXPECT_THROW(blocked.save(reviewOf("/src/app")), std::runtime_error);
}

TEST(ReviewStore, FindsOnlyWellFormedIds) {
  TempDir state;
  ReviewStore store(state / "reviews");
  const auto review = reviewOf("/src/app");
  store.save(review);
  const std::string key = repositoryFolder(state / "reviews").filename();
  for (const std::string& id : {std::string(), std::string("../") + key + "/" + review.id, review.id + ".json",
                               review.id.substr(1), review.id + "0", std::string(32, 'A'), key}) {
    EXPECT_FALSE(store.find(id)) << id;
  }
  EXPECT_TRUE(store.find(review.id));
}

}  // namespace
}  // namespace kestrelwood::history
