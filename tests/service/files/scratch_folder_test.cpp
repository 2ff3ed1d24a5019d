#include "service/core/files/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "tests/service/scoped_environment.hpp"
#include "tests/shell/temp_dir.hpp"

namespace kestrelwood::files {
namespace {

namespace fs = std::filesystem;

TEST(ScratchFolder, IsPrivateUnderTmpdirAndRemovedWithoutFollowingLinks) {
  testing::TempDir tmp, outside;
  outside.file("keep.txt", "keep\n");
  testing::ScopedEnvironment tmpdir("TMPDIR", tmp.path().string() + "/");
  std::string path;
  {
    ScratchFolder scratch("kestrelwood-test");
    path = scratch.path();
    EXPECT_EQ(fs::path(path).parent_path(), tmp.path());
    EXPECT_TRUE(fs::path(path).filename().string().starts_with("kestrelwood-test-"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_TRUE(scratch.tree().create("a/b.txt", "x").ok());
    fs::create_directory_symlink(outside.path(), path + "/link");
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(outside.path() / "keep.txt"));
}

TEST(ScratchFolder, ARelativeOrMissingTmpdirIsNotUsed) {
  {
    testing::ScopedEnvironment relative("TMPDIR", "relative/folder");
    EXPECT_EQ(scratchRoot(), "/tmp");
  }
  testing::TempDir tmp;
  testing::ScopedEnvironment missing("TMPDIR", (tmp.path() / "gone").string());
  try {
    ScratchFolder scratch("kestrelwood-test");
    FAIL() << "made " << scratch.path();
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
    EXPECT_NE(std::string(error.what()).find(tmp.path() / "gone"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace kestrelwood::files
