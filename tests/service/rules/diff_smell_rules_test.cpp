// Merge-conflict markers, debug output, unfinished-work notes, disabled or
// focused tests and very large added files, in every template.
#include <gtest/gtest.h>

#include <string>

#include "tests/service/rules/rules_test_support.hpp"

using namespace kestrelwood;
using namespace kestrelwood::testing;
using review::Severity;

namespace {

struct LineCase {
  std::string path;
  std::string line;
  std::string rule;  // empty: no finding
  Severity severity = Severity::Low;
};

TEST(DiffSmellRules, MarkedLinesByLanguage) {
  const std::vector<LineCase> cases = {
      {"src/app.ts", "  console.log('state', state);", "debug-output"},
      {"src/app.js", "debugger;", "debug-output"},
      {"tool.py", "    print(payload)", "debug-output"},
      {"tool.py", "import pdb; pdb.set_trace()", "debug-output"},
      {"tool.py", "    breakpoint()", "debug-output"},
      {"main.go", "\tfmt.Println(\"here\")", "debug-output"},
      {"App.java", "System.out.println(user);", "debug-output"},
      {"lib.rs", "let x = dbg!(y);", "debug-output"},
      {"app.rb", "binding.pry", "debug-output"},
      {"a.test.ts", "it.skip('loads', () => {})", "disabled-test"},
      {"a.test.ts", "xdescribe('suite', () => {})", "disabled-test"},
      {"a.test.ts", "  it.only('loads', () => {})", "focused-test", Severity::Medium},
      {"a.test.ts", "fit('loads', () => {})", "focused-test", Severity::Medium},
      {"AppTest.java", "  @Disabled(\"flaky\")", "disabled-test"},
      {"test_app.py", "@pytest.mark.skip(reason='later')", "disabled-test"},
      {"app_test.go", "\tt.Skip(\"needs network\")", "disabled-test"},
      {"app_test.cpp", "TEST(Parser, DISABLED_HandlesEmpty) {", "disabled-test"},
      {"lib.rs", "#[ignore]", "disabled-test"},
      {"notes.txt", "TODO: remove the fallback", "todo-comment"},
      {"main.tf", "  # FIXME wrong region", "todo-comment"},
      {"a.c", "/* HACK around the driver bug */", "todo-comment"},
      // Not marked: other languages, other words, commented-out calls.
      {"README.md", "Use console.log(x) to debug.", ""},
      {"tool.py", "result = model.fit(data)", ""},
      {"tool.py", "sprint(x)", ""},
      {"tool.py", "# print(x)", ""},
      {"src/app.ts", "// console.log(x)", ""},
      {"a.test.ts", "process.exit(1)", ""},
      {"AppTest.java", "@IgnoreCase", ""},
      {"app.cpp", "std::cerr << \"cannot open\" << std::endl;", ""},
      {"notes.txt", "TODOS and FIXMEs are words too: XXXL", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + ": " + c.line);
    const auto findings = reviewFile(changedFile(c.path, " first\n+" + c.line + "\n"), kBoth);
    if (c.rule.empty()) {
      EXPECT_TRUE(findings.empty()) << (findings.empty() ? "" : findings[0].ruleId);
      continue;
    }
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(summarize(findings)[0], (Found{c.rule, 2, c.severity}));
    expectDrawsWell(findings[0]);
  }
}

TEST(DiffSmellRules, OneFindingPerConflictOnItsFirstMarker) {
  const auto file = changedFile("config.py",
                                " a = 1\n"
                                "+<<<<<<< HEAD\n"
                                "+b = 2\n"
                                "+||||||| base\n"
                                "+b = 0\n"
                                "+=======\n"
                                "+b = 3\n"
                                "+>>>>>>> feature\n"
                                "+Title\n"
                                "+=======\n"
                                "+>>>>>>> stray\n");
  EXPECT_EQ(summarize(reviewFile(file, kGeneric)), (std::vector<Found>{{"merge-conflict-marker", 2, Severity::High},
                                                                       {"merge-conflict-marker", 11, Severity::High}}));
}

TEST(DiffSmellRules, UnderlinesAndLongerRunsAreNotMarkers) {
  const auto file = addedFile("doc.md", "Title\n=======\n<<<<<<<< eight\n >>>>>>> indented\n");
  EXPECT_TRUE(reviewFile(file, kGeneric).empty());
}

TEST(DiffSmellRules, VeryLargeAddedFileOnItsFirstLine) {
  const auto lines = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "value_" + std::to_string(i) + "\n";
    return text;
  };
  const auto findings = reviewFile(addedFile("data.csv", lines(1001)), kGeneric);
  EXPECT_EQ(summarize(findings), (std::vector<Found>{{"large-added-file", 1, Severity::Low}}));
  expectDrawsWell(findings[0]);
  EXPECT_TRUE(reviewFile(addedFile("data.csv", lines(1000)), kGeneric).empty());

  // A modified file that grows by as much is not a new file.
  std::string grown = " kept\n";
  for (int i = 0; i < 1500; ++i) grown += "+row\n";
  EXPECT_TRUE(reviewFile(changedFile("data.csv", grown), kGeneric).empty());
}

}  // namespace
