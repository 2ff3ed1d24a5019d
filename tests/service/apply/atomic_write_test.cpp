#include "service/core/apply/atomic_write.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "service/core/apply/work_tree_path.hpp"
#include "tests/shell/temp_dir.hpp"

namespace kestrelwood::apply {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string readAll(const fs::path& path) { return testing::readWholeFile(path); }

FileDescriptor openFolder(const TempDir& dir) {
  return FileDescriptor(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

TEST(AtomicWrite, ReplacesALinkItselfAndNeverWritesThroughIt) {
  TempDir dir;
  TempDir outside;
  const auto target = outside.file("target.txt", "outside\n");
  fs::create_symlink(target, dir.path() / "name.txt");

  writeFileAtomically(openFolder(dir).get(), "name.txt", "new\n", 0640);

  EXPECT_EQ(readAll(target), "outside\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "name.txt")));
  EXPECT_EQ(readAll(dir.path() / "name.txt"), "new\n");
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() / "name.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicWrite, AFailedRenameLeavesNoTemporaryFile) {
  TempDir dir;
  dir.file("busy/keep.txt", "x");  // a non-empty folder cannot be replaced by a file

  EXPECT_THROW(writeFileAtomically(openFolder(dir).get(), "busy", "new\n", 0644), std::system_error);

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"busy"});
  EXPECT_EQ(readAll(dir.path() / "busy" / "keep.txt"), "x");
}

}  // namespace
}  // namespace kestrelwood::apply
