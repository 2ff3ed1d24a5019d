// libgit2 in these tests reads no user or system configuration: the
// machine's own ~/.gitconfig could, for instance, mark every folder safe and
// hide the ownership refusal. (The fixture's git commands are hermetic too.)
#include <git2.h>
#include <gtest/gtest.h>

#include "tests/shell/temp_dir.hpp"

namespace {

class HermeticGitConfig : public ::testing::Environment {
 public:
  void SetUp() override {
    git_libgit2_init();
    for (const int level : {GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_GLOBAL}) {
      ASSERT_EQ(git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, empty_.path().c_str()), 0);
    }
  }

 private:
  kestrelwood::testing::TempDir empty_;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new HermeticGitConfig);

}  // namespace
