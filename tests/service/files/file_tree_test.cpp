#include "service/core/files/file_tree.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "service/core/files/memory_tree.hpp"
#include "service/core/files/tree_path.hpp"
#include "tests/shell/temp_dir.hpp"

namespace kestrelwood::files {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string readAll(const fs::path& path) { return testing::readWholeFile(path); }

/// One tree to run the cases on, with the means to shape it: the disk in a
/// temporary folder (an "outside" folder next to it), or the in-memory twin.
class Shaper {
 public:
  virtual ~Shaper() = default;
  virtual FileTree& tree() = 0;
  virtual void file(const std::string& path, const std::string& bytes, mode_t mode = 0644) = 0;
  /// A link at `path` to the outside folder (which holds a.txt and sub/a.txt).
  virtual void linkOutside(const std::string& path) = 0;
  virtual void special(const std::string& path) = 0;
  virtual void rename(const std::string& from, const std::string& to) = 0;
  virtual std::optional<std::string> contents(const std::string& path) = 0;
  virtual std::string outsideContents(const std::string& path) = 0;
  virtual mode_t mode(const std::string& path) = 0;
  virtual std::vector<std::string> names(const std::string& folder) = 0;
};

class DiskShaper : public Shaper {
 public:
  DiskShaper() {
    outside_.file("a.txt", "outside\n");
    outside_.file("sub/a.txt", "outside\n");
    FileStatus status;
    tree_ = openDiskTree(top_.path().string(), status);
    EXPECT_TRUE(status.ok());
  }
  FileTree& tree() override { return *tree_; }
  void file(const std::string& path, const std::string& bytes, mode_t mode) override {
    top_.file(path, bytes);
    fs::permissions(top_.path() / path, static_cast<fs::perms>(mode));
  }
  void linkOutside(const std::string& path) override {
    fs::create_directories((top_.path() / path).parent_path());
    fs::create_directory_symlink(outside_.path(), top_.path() / path);
  }
  void special(const std::string& path) override {
    fs::create_directories((top_.path() / path).parent_path());
    ASSERT_EQ(::mkfifo((top_.path() / path).c_str(), 0644), 0);
  }
  void rename(const std::string& from, const std::string& to) override { fs::rename(top_.path() / from, top_.path() / to); }
  std::optional<std::string> contents(const std::string& path) override {
    if (!fs::is_regular_file(fs::symlink_status(top_.path() / path))) return std::nullopt;
    return readAll(top_.path() / path);
  }
  std::string outsideContents(const std::string& path) override { return readAll(outside_.path() / path); }
  mode_t mode(const std::string& path) override {
    struct stat info {};
    EXPECT_EQ(::lstat((top_.path() / path).c_str(), &info), 0);
    return info.st_mode & 07777;
  }
  std::vector<std::string> names(const std::string& folder) override {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(top_.path() / folder)) out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  const TempDir& top() const { return top_; }

 private:
  TempDir top_, outside_;
  std::unique_ptr<FileTree> tree_;
};

/// In memory a link's target is never looked at, so "outside" is only a name.
class MemoryShaper : public Shaper {
 public:
  FileTree& tree() override { return tree_; }
  void file(const std::string& path, const std::string& bytes, mode_t mode) override { tree_.addFile(path, bytes, mode); }
  void linkOutside(const std::string& path) override { tree_.addLink(path, "/outside"); }
  void special(const std::string& path) override { tree_.addSpecial(path); }
  void rename(const std::string& from, const std::string& to) override {
    // Only files and folders with files are renamed in these cases.
    for (const auto& name : tree_.names(from)) tree_.addFile(to + "/" + name, *tree_.contents(from + "/" + name));
    tree_.remove(from);
  }
  std::optional<std::string> contents(const std::string& path) override { return tree_.contents(path); }
  std::string outsideContents(const std::string&) override { return "outside\n"; }
  mode_t mode(const std::string& path) override { return tree_.permissions(path).value_or(0); }
  std::vector<std::string> names(const std::string& folder) override { return tree_.names(folder); }
  MemoryTree& memory() { return tree_; }

 private:
  MemoryTree tree_;
};

using MakeShaper = std::function<std::unique_ptr<Shaper>()>;

struct Side {
  const char* name;
  MakeShaper make;
};

class FileTreeTest : public ::testing::TestWithParam<Side> {
 protected:
  std::unique_ptr<Shaper> shaper_ = GetParam().make();
};

struct RefusedCase {
  const char* name;
  std::function<void(Shaper&)> shape;
  std::string path;
  FileProblem problem;
};

TEST_P(FileTreeTest, RefusesWhatIsNotARegularFileInsideTheTree) {
  const RefusedCase cases[] = {
      {"LinkOnTheLastComponent", [](Shaper& s) { s.linkOutside("a.txt"); }, "a.txt", FileProblem::Link},
      {"LinkOnAMiddleComponent", [](Shaper& s) { s.linkOutside("sub"); }, "sub/a.txt", FileProblem::Link},
      {"LinkDeeperDown", [](Shaper& s) { s.linkOutside("x/sub"); }, "x/sub/sub/a.txt", FileProblem::Link},
      {"ParentStep", [](Shaper&) {}, "../outside/a.txt", FileProblem::ParentStep},
      {"ParentStepInside", [](Shaper& s) { s.file("a.txt", "x"); }, "sub/../a.txt", FileProblem::ParentStep},
      {"AbsolutePath", [](Shaper&) {}, "/etc/passwd", FileProblem::AbsolutePath},
      {"GitFolderUpperCase", [](Shaper& s) { s.file(".GIT/config", "x"); }, ".GIT/config", FileProblem::GitFolder},
      {"GitFolderBelow", [](Shaper& s) { s.file("sub/.Git/HEAD", "x"); }, "sub/.Git/HEAD", FileProblem::GitFolder},
      {"NotRegular", [](Shaper& s) { s.special("pipe"); }, "pipe", FileProblem::NotRegular},
      {"AFolder", [](Shaper& s) { s.file("sub/a.txt", "x"); }, "sub", FileProblem::NotRegular},
      {"AFileAsAFolder", [](Shaper& s) { s.file("a.txt", "x"); }, "a.txt/b", FileProblem::NotAFolder},
      {"Missing", [](Shaper&) {}, "sub/missing.txt", FileProblem::Missing},
      {"Empty", [](Shaper&) {}, "", FileProblem::EmptyPath},
      {"EmptyPart", [](Shaper& s) { s.file("a/b", "x"); }, "a//b", FileProblem::EmptyPart},
      {"DotPart", [](Shaper& s) { s.file("a", "x"); }, "./a", FileProblem::EmptyPart},
      {"NulByte", [](Shaper&) {}, std::string("a\0b", 3), FileProblem::NulByte},
  };
  for (const auto& c : cases) {
    auto shaper = GetParam().make();
    c.shape(*shaper);
    std::unique_ptr<TreeFile> file;
    EXPECT_EQ(shaper->tree().open(c.path, file).problem, c.problem) << c.name;
    EXPECT_FALSE(file) << c.name;
    FileSnapshot snapshot;
    EXPECT_EQ(shaper->tree().read(c.path, snapshot).problem, c.problem) << c.name;
    EXPECT_TRUE(snapshot.bytes.empty()) << c.name;
  }
}

TEST_P(FileTreeTest, ReadsAndReplacesKeepingTheModeAndLeavingNoTemporaryFile) {
  shaper_->file("sub/run.sh", "old\n", 0750);
  std::unique_ptr<TreeFile> file;
  ASSERT_TRUE(shaper_->tree().open("sub/run.sh", file).ok());
  FileSnapshot snapshot;
  ASSERT_TRUE(file->read(snapshot).ok());
  EXPECT_EQ(snapshot.bytes, "old\n");
  EXPECT_EQ(snapshot.permissions, 0750u);

  ASSERT_TRUE(file->replace("new\r\n", snapshot.permissions).ok());
  EXPECT_EQ(shaper_->contents("sub/run.sh"), "new\r\n");
  EXPECT_EQ(shaper_->mode("sub/run.sh"), 0750u);
  EXPECT_EQ(shaper_->names("sub"), std::vector<std::string>{"run.sh"});

  EXPECT_EQ(shaper_->tree().read("sub/run.sh", snapshot, 4).problem, FileProblem::TooLarge);
}

TEST_P(FileTreeTest, AFolderSwappedForALinkAfterTheWalkIsNeverFollowed) {
  shaper_->file("sub/a.txt", "inside\n");
  std::unique_ptr<TreeFile> held;
  ASSERT_TRUE(shaper_->tree().open("sub/a.txt", held).ok());

  shaper_->rename("sub", "moved");
  shaper_->linkOutside("sub");

  FileSnapshot snapshot;
  EXPECT_EQ(shaper_->tree().read("sub/a.txt", snapshot).problem, FileProblem::Link) << "a second walk refuses";
  EXPECT_EQ(shaper_->tree().create("sub/new.txt", "x").problem, FileProblem::Link);
  // The held file still names its own folder, never the link's target.
  held->replace("replaced\n", 0644);
  EXPECT_EQ(shaper_->outsideContents("a.txt"), "outside\n");
  EXPECT_EQ(shaper_->outsideContents("sub/a.txt"), "outside\n");
}

TEST_P(FileTreeTest, CreatesNewPrivateFilesAndFoldersOnly) {
  ASSERT_TRUE(shaper_->tree().create("deep/er/run.sh", "echo hi\n").ok());
  EXPECT_EQ(shaper_->contents("deep/er/run.sh"), "echo hi\n");
  EXPECT_EQ(shaper_->mode("deep/er/run.sh"), 0600u);

  EXPECT_EQ(shaper_->tree().create("deep/er/run.sh", "again\n").problem, FileProblem::Exists);
  EXPECT_EQ(shaper_->contents("deep/er/run.sh"), "echo hi\n");
  EXPECT_EQ(shaper_->tree().create("deep/er/run.sh/x", "x").problem, FileProblem::NotAFolder);
  shaper_->linkOutside("link");
  EXPECT_EQ(shaper_->tree().create("link/a.txt", "x").problem, FileProblem::Link);
  EXPECT_EQ(shaper_->tree().create(".git/hooks/pre-commit", "x").problem, FileProblem::GitFolder);
  EXPECT_EQ(shaper_->outsideContents("a.txt"), "outside\n");
}

INSTANTIATE_TEST_SUITE_P(Sides, FileTreeTest,
                         ::testing::Values(Side{"Disk", [] { return std::unique_ptr<Shaper>(new DiskShaper); }},
                                           Side{"Memory", [] { return std::unique_ptr<Shaper>(new MemoryShaper); }}),
                         [](const auto& info) { return std::string(info.param.name); });

/// Lowers the largest file this process may write, as a nearly full disk
/// does (writes past it fail with EFBIG instead of raising SIGXFSZ).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  sighandler_t previous_;
};

TEST(DiskTree, AWriteThatRunsOutOfRoomLeavesTheOldFileAndNoTemporaryFile) {
  DiskShaper disk;
  disk.file("a.txt", "old\n", 0640);
  std::unique_ptr<TreeFile> file;
  ASSERT_TRUE(disk.tree().open("a.txt", file).ok());
  FileStatus status;
  {
    FileSizeLimit limit(4096);
    status = file->replace(std::string(64 * 1024, 'x'), 0640);
  }
  EXPECT_EQ(status.problem, FileProblem::SystemError);
  EXPECT_EQ(status.error, EFBIG);
  EXPECT_EQ(status.step, "write");
  EXPECT_EQ(disk.contents("a.txt"), "old\n");
  EXPECT_EQ(disk.mode("a.txt"), 0640u);
  EXPECT_EQ(disk.names(""), std::vector<std::string>{"a.txt"});

  FileStatus created;
  {
    FileSizeLimit limit(4096);
    created = disk.tree().create("b.txt", std::string(64 * 1024, 'x'));
  }
  EXPECT_EQ(created.error, EFBIG);
  EXPECT_EQ(disk.names(""), std::vector<std::string>{"a.txt"}) << "a half-written new file is removed";
}

TEST(MemoryTree, AFullDiskFailsEveryWriteAndKeepsWhatWasThere) {
  MemoryTree tree;
  tree.addFile("a.txt", "old\n");
  tree.failWrites(ENOSPC);
  std::unique_ptr<TreeFile> file;
  ASSERT_TRUE(tree.open("a.txt", file).ok());
  const auto status = file->replace("new\n", 0644);
  EXPECT_EQ(status.error, ENOSPC);
  EXPECT_EQ(status.errorText(), "No space left on device");
  EXPECT_EQ(tree.create("b.txt", "x").error, ENOSPC);
  EXPECT_EQ(tree.contents("a.txt"), "old\n");
  EXPECT_EQ(tree.names(""), std::vector<std::string>{"a.txt"});
}

}  // namespace
}  // namespace kestrelwood::files
