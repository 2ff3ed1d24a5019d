#include "service/core/apply/fix_registry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kestrelwood::apply {
namespace {

review::Fix fixTo(const std::string& replacement) { return {3, {"old"}, {replacement}}; }

TEST(FixRegistry, FindsOnlyTheExactKey) {
  FixRegistry fixes;
  const FixKey key{"/repo", "a.tf", 3, "**Open bucket**"};
  fixes.remember(key, fixTo("new"));

  ASSERT_TRUE(fixes.find(key));
  EXPECT_EQ(fixes.find(key)->replacementLines, std::vector<std::string>{"new"});
  const std::vector<FixKey> nearMisses = {
      {"/repo2", "a.tf", 3, "**Open bucket**"},
      {"/repo", "b.tf", 3, "**Open bucket**"},
      {"/repo", "a.tf", 4, "**Open bucket**"},
      {"/repo", "a.tf", 3, "**Open bucket** "},
  };
  for (const auto& other : nearMisses) EXPECT_FALSE(fixes.find(other)) << other.workTree << " " << other.file;
}

TEST(FixRegistry, RememberingAgainReplacesAndForgetsTheOldestFirst) {
  FixRegistry fixes(2);
  const FixKey first{"/r", "a", 1, "m"};
  const FixKey second{"/r", "b", 1, "m"};
  const FixKey third{"/r", "c", 1, "m"};
  fixes.remember(first, fixTo("one"));
  fixes.remember(second, fixTo("two"));
  fixes.remember(first, fixTo("one again"));  // now the newest
  fixes.remember(third, fixTo("three"));

  EXPECT_EQ(fixes.size(), 2u);
  EXPECT_FALSE(fixes.find(second));
  ASSERT_TRUE(fixes.find(first));
  EXPECT_EQ(fixes.find(first)->replacementLines, std::vector<std::string>{"one again"});
  EXPECT_TRUE(fixes.find(third));
}

TEST(FixRegistry, KeepsEveryFixRememberedFromManyThreads) {
  FixRegistry fixes;
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&fixes, t] {
      for (int i = 0; i < kEach; ++i) {
        const FixKey key{"/r", "f" + std::to_string(t), i, "m"};
        fixes.remember(key, fixTo(std::to_string(i)));
        fixes.find(key);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(fixes.size(), static_cast<std::size_t>(kThreads * kEach));
  const auto last = fixes.find({"/r", "f3", kEach - 1, "m"});
  ASSERT_TRUE(last);
  EXPECT_EQ(last->replacementLines, std::vector<std::string>{std::to_string(kEach - 1)});
}

}  // namespace
}  // namespace kestrelwood::apply
