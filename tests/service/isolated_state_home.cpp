// Linked into every service test executable: the reviews a test stores go
// to a fresh temporary folder, never into the user's own state folder.
// XDG_STATE_HOME points there for the whole run, so the service built in a
// test and every process a test starts store there too.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "tests/shell/temp_dir.hpp"

namespace {

class IsolatedStateHome : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<kestrelwood::testing::TempDir>();
    ::setenv("XDG_STATE_HOME", folder_->path().c_str(), 1);
  }
  void TearDown() override { folder_.reset(); }

 private:
  std::unique_ptr<kestrelwood::testing::TempDir> folder_;
};

[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new IsolatedStateHome);

}  // namespace
