// The dismissal file of real repositories made with git.
#include "service/core/dismissals/dismissal_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/service/git_fixture.hpp"

namespace kestrelwood::dismissals {
namespace {

using testing::GitFixture;

// Masks off the file type bits that st_mode also holds, leaving the permission bits and setuid,
// setgid and sticky. If stat fails, the zeroed struct gives 0, which matches none of the expected
// modes.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string fileBytes(const std::string& path) { return testing::readWholeFile(path); }

// The first commit is needed by the worktree test: `git worktree add -b` starts its new branch
// from HEAD, which must exist.
struct CommittedRepository {
  CommittedRepository() {
    repo.write("README.md", "hello\n");
    repo.commitAll("start");
  }
  GitFixture repo;
};

TEST(DismissalStore, KeepsDismissalsPrivateInTheGitFolderWhereGitNeverSeesThem) {
  CommittedRepository fixture;
  const auto repo = repository::GitRepository::openWorkTree(fixture.repo.top());
  DismissalStore store(repo);
  // The path is known before the file exists; building the store and reading from it do not
  // require one.
  EXPECT_EQ(store.path(), fixture.repo / ".git/kestrelwood/dismissed.json");
  EXPECT_TRUE(store.read().empty()) << "no file yet: nothing dismissed";

  store.dismiss({"0123456789abcdef", "test key", "2026-05-04T03:02:01.123Z", "secret-generic", "app.env", "Secret"});
  store.dismiss({"fedcba9876543210", "", "2026-05-04T04:00:00.000Z", "", "", ""});
  // Dismissed again: the new reason, the first date, the known rule kept.
  store.dismiss({"0123456789abcdef", "revoked", "2026-06-01T00:00:00.000Z", "", "", ""});

  const auto entries = store.read();
  // Three calls, two entries: dismissing a known fingerprint updates its entry in place, so it
  // also keeps its position. The empty rule, file and title of the third call do not erase the
  // stored ones.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].reason, "revoked");
  EXPECT_EQ(entries[0].dismissedAt, "2026-05-04T03:02:01.123Z");
  EXPECT_EQ(entries[0].rule, "secret-generic");
  EXPECT_EQ(entries[0].title, "Secret");
  EXPECT_EQ(entries[1].fingerprint, "fedcba9876543210");

  // Parses the file itself, because read() alone would not notice a changed key name or version
  // that the store both writes and accepts.
  const auto document = nlohmann::json::parse(fileBytes(store.path()));
  EXPECT_EQ(document["version"], 1);
  EXPECT_EQ(document["dismissed"][0],
            (nlohmann::json{{"fingerprint", "0123456789abcdef"}, {"reason", "revoked"},
                            {"dismissed_at", "2026-05-04T03:02:01.123Z"}, {"rule", "secret-generic"},
                            {"file", "app.env"}, {"title", "Secret"}}));
  // Folder and file are open to their owner only. The modes are compared exactly, so a wider umask
  // must not loosen them.
  EXPECT_EQ(modeOf(fixture.repo / ".git/kestrelwood"), 0700u);
  EXPECT_EQ(modeOf(store.path()), 0600u);
  // Asks for ignored files too, so the empty answer shows that the file is not merely hidden by an
  // ignore rule.
  EXPECT_EQ(fixture.repo.git({"status", "--porcelain", "--ignored", "--untracked-files=all"}), "");
  // Only the file itself: no temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fixture.repo / ".git/kestrelwood"), {}), 1);

  EXPECT_TRUE(store.undismiss("0123456789abcdef"));
  // The return value tells whether an entry was removed: the second call finds none and answers
  // false without throwing.
  EXPECT_FALSE(store.undismiss("0123456789abcdef"));
  ASSERT_EQ(store.read().size(), 1u);
  EXPECT_EQ(store.read()[0].fingerprint, "fedcba9876543210");
}

TEST(DismissalStore, ALinkedWorktreeSharesTheMainGitFolder) {
  CommittedRepository fixture;
  testing::TempDir outside;
  // Placed outside the first repository, where it would otherwise show up as an untracked folder.
  const std::string linked = outside / "linked";
  fixture.repo.git({"worktree", "add", "-q", "-b", "feature", linked});

  // In a linked worktree `.git` is a file that points to a private folder under the main
  // repository's `.git/worktrees`. The store has to go to the shared folder instead, or each
  // worktree would have its own dismissals.
  DismissalStore fromLinked(repository::GitRepository::openWorkTree(linked));
  fromLinked.dismiss({"0123456789abcdef", "shared", "2026-05-04T03:02:01.123Z", "", "", ""});
  EXPECT_EQ(fromLinked.path(), fixture.repo / ".git/kestrelwood/dismissed.json");

  // A separate store opened from the main worktree, so the entry can only have come from the file.
  const DismissalStore fromMain(repository::GitRepository::openWorkTree(fixture.repo.top()));
  ASSERT_EQ(fromMain.read().size(), 1u);
  EXPECT_EQ(fromMain.read()[0].reason, "shared");
  EXPECT_EQ(fixture.repo.git({"status", "--porcelain", "--ignored"}, linked), "");
}

TEST(DismissalStore, AFileThatCannotBeReadIsReportedByNameAndNeverOverwritten) {
  const struct {
    const char* name;
    const char* bytes;
    // The part of the error sentence that gives the reason; the file's path is checked separately.
    const char* why;
  } cases[] = {
      {"not JSON", "{\"version\": 1, \"dismissed\": [", "not JSON"},
      {"another version", R"({"version": 2, "dismissed": []})", "version 2"},
      {"no list", R"({"version": 1})", "no \"dismissed\" list"},
      {"a bad fingerprint", R"({"version": 1, "dismissed": [{"fingerprint": "0123"}]})", "\"0123\" is not a fingerprint"},
      {"a reason of the wrong type", R"({"version": 1, "dismissed": [{"fingerprint": "0123456789abcdef", "reason": 7}]})",
       "\"reason\" is not a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommittedRepository fixture;
    const std::string path = fixture.repo.write(".git/kestrelwood/dismissed.json", c.bytes);
    DismissalStore store(repository::GitRepository::openWorkTree(fixture.repo.top()));
    // A try block instead of EXPECT_THROW because the message is examined. ADD_FAILURE covers the
    // case where read() returns normally.
    try {
      store.read();
      ADD_FAILURE() << "read";
    } catch (const DismissalFileError& error) {
      const std::string sentence = error.what();
      EXPECT_NE(sentence.find(path), std::string::npos) << sentence;
      EXPECT_NE(sentence.find(c.why), std::string::npos) << sentence;
    }
    // The arguments are valid, so the refusal comes from the existing file: both changes have to
    // read it before writing, or they would replace entries they could not understand.
    EXPECT_THROW(store.dismiss({"0123456789abcdef", "", "", "", "", ""}), DismissalFileError);
    EXPECT_THROW(store.undismiss("0123456789abcdef"), DismissalFileError);
    EXPECT_EQ(fileBytes(path), c.bytes);
  }
}

TEST(DismissalStore, ALinkInThePlaceOfTheFileIsNeverFollowed) {
  CommittedRepository fixture;
  testing::TempDir elsewhere;
  // The target is a valid, empty dismissal file, so the link itself is the only reason left for a
  // refusal.
  const std::string target = elsewhere.file("dismissed.json", R"({"version": 1, "dismissed": []})");
  // The store has written nothing yet, so the folder has to be made by hand before the link can be
  // put in it.
  std::filesystem::create_directories(fixture.repo / ".git/kestrelwood");
  std::filesystem::create_symlink(target, fixture.repo / ".git/kestrelwood/dismissed.json");
  DismissalStore store(repository::GitRepository::openWorkTree(fixture.repo.top()));
  EXPECT_THROW(store.read(), DismissalFileError);
  EXPECT_THROW(store.dismiss({"0123456789abcdef", "", "", "", "", ""}), DismissalFileError);
  EXPECT_EQ(fileBytes(target), R"({"version": 1, "dismissed": []})");
  // The link must still be there: writing a new file and renaming it over the path would leave the
  // target intact but replace the link, which the check before this one cannot see.
  EXPECT_TRUE(std::filesystem::is_symlink(fixture.repo / ".git/kestrelwood/dismissed.json"));
}

}  // namespace
}  // namespace kestrelwood::dismissals
