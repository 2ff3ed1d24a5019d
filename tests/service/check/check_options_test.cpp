// The check command line: what each good line asks for, and the sentence a
// bad one ends with (status 2, nothing on standard output, no provider built).
#include "service/check/check_options.hpp"

#include <gtest/gtest.h>

#include "tests/service/check/check_test_support.hpp"

namespace kestrelwood::check {
namespace {

using Args = std::vector<std::string>;
using review::Severity;

struct GoodLine {
  Args args;
  CheckOptions expected;
};

TEST(CheckCommandLine, GoodLinesGiveTheirOptions) {
  const std::vector<GoodLine> lines = {
      {{"--repo", "/src/app", "--base", "main"},
       {"/src/app", "main", "", "auto", std::nullopt, ReportFormat::Text, Severity::High, "", ""}},
      {{"--base=origin/main", "--repo=.", "--target=feature/x", "--provider=local", "--template=terraform",
        "--format=sarif", "--fail-on=low", "--baseline=known.sarif", "--write-baseline=next.json"},
       {".", "origin/main", "feature/x", "local", "terraform", ReportFormat::Sarif, Severity::Low, "known.sarif",
        "next.json"}},
      {{"--repo", "r", "--base", "main", "--format", "json", "--fail-on", "medium", "--template", "auto"},
       {"r", "main", "", "auto", std::nullopt, ReportFormat::Json, Severity::Medium, "", ""}},
      // A value may hold '=' and start with '-' when written with '='; one
      // file may be both the baseline read and the one written.
      {{"--repo=-odd=folder", "--base", "main", "--template", "ansible", "--format", "text", "--baseline", "b.json",
        "--write-baseline", "b.json"},
       {"-odd=folder", "main", "", "auto", "ansible", ReportFormat::Text, Severity::High, "b.json", "b.json"}},
  };
  for (const auto& line : lines) {
    const CheckCommandLine parsed = parseCheckArguments(line.args);
    ASSERT_EQ(parsed.action, CheckCommandLine::Action::Run)
        << ::testing::PrintToString(line.args) << ": " << parsed.error;
    const CheckOptions& got = parsed.options;
    const CheckOptions& want = line.expected;
    EXPECT_EQ(got.repo, want.repo);
    EXPECT_EQ(got.baseBranch, want.baseBranch);
    EXPECT_EQ(got.targetBranch, want.targetBranch);
    EXPECT_EQ(got.provider, want.provider);
    EXPECT_EQ(got.projectType, want.projectType);
    EXPECT_EQ(got.format, want.format);
    EXPECT_EQ(got.failOn, want.failOn);
    EXPECT_EQ(got.baselineFile, want.baselineFile);
    EXPECT_EQ(got.writeBaselineFile, want.writeBaselineFile);
  }
}

TEST(CheckCommandLine, BadLinesEndWithStatusTwoAndTheirSentence) {
  const std::vector<std::pair<Args, std::string>> lines = {
      {{}, "--repo is required: the folder of the repository to review"},
      {{"--repo", "r"}, "--base is required: the branch the change is compared with"},
      {{"--base", "main"}, "--repo is required"},
      {{"--repo"}, "--repo needs a folder"},
      {{"--repo", "--base", "main"}, "--repo needs a folder"},
      {{"--repo=", "--base", "main"}, "--repo needs a folder, not an empty value"},
      {{"--repo", "r", "--base", "main", "--format", "xml"}, "--format must be text, json or sarif, not 'xml'"},
      {{"--repo", "r", "--base", "main", "--fail-on=critical"},
       "--fail-on must be high, medium or low, not 'critical'"},
      {{"--repo", "r", "--base", "main", "--template", "docker"},
       "--template must be terraform, ansible, generic or auto, not 'docker'"},
      {{"--repo", "r", "--base", "main", "--verbose"}, "unknown option '--verbose'"},
      {{"--repo", "r", "--base", "main", "--format"}, "--format needs a format"},
      {{"--repo", "r", "main"}, "unexpected argument 'main'"},
      {{"--repo", "r", "--base", "main", "--baseline"}, "--baseline needs a file"},
      {{"--repo", "r", "--base", "main", "--write-baseline", "--format", "json"}, "--write-baseline needs a file"},
      {{"--repo", "r", "--base", "a", "--base=b"}, "--base is given more than once"},
      {{"--format", "xml", "--help"}, "--format must be text, json or sarif"},
  };
  for (const auto& [args, sentence] : lines) {
    bool providersBuilt = false;
    const auto result = testing::runCommand(args, [&] {
      providersBuilt = true;
      return testing::offlineOnly();
    });
    const std::string context = ::testing::PrintToString(args);
    EXPECT_EQ(result.status, 2) << context;
    EXPECT_TRUE(result.err.starts_with("kestrelwood-review check: " + sentence)) << context << "\n" << result.err;
    EXPECT_TRUE(result.err.ends_with(" (try kestrelwood-review check --help)\n")) << result.err;
    EXPECT_EQ(result.out, "") << context;
    EXPECT_FALSE(providersBuilt) << context;
  }
}

TEST(CheckCommandLine, HelpPrintsTheUsageAndBuildsNoProvider) {
  for (const Args& args : {Args{"--help"}, Args{"--repo", "r", "-h"}, Args{"--fail-on=low", "--help", "--bogus"}}) {
    bool providersBuilt = false;
    const auto result = testing::runCommand(args, [&] {
      providersBuilt = true;
      return testing::offlineOnly();
    });
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with("Usage: kestrelwood-review check --repo DIR --base BRANCH")) << result.out;
    for (const char* part : {"--fail-on SEVERITY", "--format FORMAT", "--baseline FILE", "--write-baseline FILE", "Exit status: 0 when nothing at or above"})
      EXPECT_NE(result.out.find(part), std::string::npos) << part;
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(providersBuilt);
  }
}

}  // namespace
}  // namespace kestrelwood::check
