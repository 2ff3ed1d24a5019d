// .kestrelwood.yml read into RepositorySettings: every key with good values
// and the line it came from, every kind of mistake refused with the sentence
// the user sees, and hostile files refused quickly with a sentence.
#include "service/core/settings/settings_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "service/core/review_error.hpp"
#include "service/core/settings/custom_pattern.hpp"

namespace kestrelwood::settings {
namespace {

using review::Severity;

/// The sentence parseRepositorySettings refuses `text` with, or "" when it
/// reads it.
std::string refusalOf(const std::string& text) {
  // Only ReviewError is caught, so an exception of another type leaves the helper and fails the
  // calling test instead of passing for a refusal.
  try {
    parseRepositorySettings(text);
  } catch (const review::ReviewError& error) {
    // A wrong kind is recorded without stopping, so the sentence is still returned and compared by
    // the caller.
    EXPECT_EQ(error.kind(), review::ErrorKind::BadRequest);
    return error.what();
  }
  // Reaching this point means the text was read. The sentences it is compared with are not empty,
  // so a mistake the reader accepts shows up as a mismatch with "".
  return "";
}

TEST(SettingsReader, ReadsEveryKeyWithItsLine) {
  // The number after each literal is its line in the YAML text, and the expectations below rely on
  // it: a line added in the middle moves the expected line of whatever follows.
  const auto settings = parseRepositorySettings(
      "# what the team wants\n"                                   // 1
      "ignore:\n"                                                 // 2
      "  - docs/**\n"                                             // 3
      "  - '!docs/api.md'\n"                                      // 4
      "min_severity: medium\n"                                    // 5
      "rules:\n"                                                  // 6
      "  disable: [no-changed-when]\n"                            // 7
      "  severity:\n"                                             // 8
      "    debug-output: high\n"                                  // 9
      "instructions: |\n"                                         // 10
      "  Prefer small functions.\n"                               // 11
      "path_instructions:\n"                                      // 12
      "  - path: src/db/**\n"                                     // 13
      "    instructions: Every query is parameterised.\n"         // 14
      "custom_rules:\n"                                           // 15
      "  - id: no-http\n"                                         // 16
      "    title: Plain HTTP address\n"                           // 17
      "    pattern: 'http://([a-z.]+)'\n"                         // 18
      "    paths: ['*.ts', '!*.test.ts']\n"                       // 19
      "    severity: low\n"                                       // 20
      "    message: Use HTTPS.\n"                                 // 21
      "    fix: 'https://\\1'\n"                                  // 22
      "dismissed:\n"                                              // 23
      "  - fingerprint: 0123456789abcdef\n"                       // 24
      "    reason: test key, revoked\n");                         // 25

  // The recorded line is that of the key: 2, where "ignore:" stands, not 3, where its first
  // pattern is.
  EXPECT_EQ(settings.ignore.line, 2);
  EXPECT_EQ(settings.ignore.value.texts(), (std::vector<std::string>{"docs/**", "!docs/api.md"}));
  EXPECT_TRUE(settings.ignore.value.matches("docs/guide/intro.md"));
  EXPECT_FALSE(settings.ignore.value.matches("docs/api.md"));
  EXPECT_EQ(settings.minSeverity.value, Severity::Medium);
  EXPECT_EQ(settings.minSeverity.line, 5);
  EXPECT_EQ(settings.disabledRules.value, std::vector<std::string>{"no-changed-when"});
  EXPECT_EQ(settings.disabledRules.line, 7);
  // ASSERT ends the test when the size is wrong, because the next lines index element 0. The other
  // size checks below are there for the same reason.
  ASSERT_EQ(settings.ruleSeverities.value.size(), 1u);
  EXPECT_EQ(settings.ruleSeverities.value[0].ruleId, "debug-output");
  EXPECT_EQ(settings.ruleSeverities.value[0].severity, Severity::High);
  // An entry carries its own line, so a complaint about one rule can point at it: 9 here, while
  // "severity:" is on 8.
  EXPECT_EQ(settings.ruleSeverities.value[0].line, 9);
  // The "|" block drops the indentation but keeps the final line break. The plain value of
  // path_instructions further down ends without one.
  EXPECT_EQ(settings.instructions.value, "Prefer small functions.\n");
  EXPECT_EQ(settings.instructions.line, 10);
  ASSERT_EQ(settings.pathInstructions.value.size(), 1u);
  EXPECT_EQ(settings.pathInstructions.value[0].path.text(), "src/db/**");
  EXPECT_EQ(settings.pathInstructions.value[0].instructions, "Every query is parameterised.");
  // A list entry is placed at the line of its dash and first key: 13, not 12, where the list's key
  // is.
  EXPECT_EQ(settings.pathInstructions.value[0].line, 13);
  ASSERT_EQ(settings.customRules.value.size(), 1u);
  const auto& rule = settings.customRules.value[0];
  EXPECT_EQ(rule.id, "no-http");
  EXPECT_EQ(rule.title, "Plain HTTP address");
  EXPECT_EQ(rule.pattern, "http://([a-z.]+)");
  // '*.ts' has no slash and still matches inside web/. In the next check '!*.test.ts' takes out a
  // path that '*.ts' had selected.
  EXPECT_TRUE(rule.paths.matches("web/app.ts"));
  EXPECT_FALSE(rule.paths.matches("web/app.test.ts"));
  EXPECT_EQ(rule.severity, Severity::Low);
  EXPECT_EQ(rule.message, "Use HTTPS.");
  // The C++ literal "\\1" is \1 in the YAML, and single quotes there leave the backslash alone. It
  // arrives as a reference to the pattern's first group, ([a-z.]+).
  EXPECT_EQ(rule.fix, "https://\\1");
  EXPECT_EQ(rule.line, 16);
  ASSERT_EQ(settings.dismissed.value.size(), 1u);
  EXPECT_EQ(settings.dismissed.value[0].fingerprint, "0123456789abcdef");
  // A comma in a plain block value is text, so the reason is not cut after "key".
  EXPECT_EQ(settings.dismissed.value[0].reason, "test key, revoked");
  EXPECT_EQ(settings.dismissed.value[0].line, 24);
}

TEST(SettingsReader, EveryKeyIsOptional) {
  // Four ways of saying nothing: no text, a bare document marker, a comment alone, and keys
  // without a value. The last one shows that a key with a null value counts as not given, so
  // min_severity still reports itself as default.
  for (const std::string text : {"", "---\n", "# nothing yet\n", "ignore:\nmin_severity:\n"}) {
    const auto settings = parseRepositorySettings(text);
    EXPECT_TRUE(settings.ignore.value.empty()) << text;
    EXPECT_TRUE(settings.minSeverity.isDefault()) << text;
    EXPECT_EQ(settings.minSeverity.value, Severity::Low) << text;
    EXPECT_TRUE(settings.customRules.value.empty()) << text;
  }
  // The smallest custom rule the tests accept: id, title and pattern. Leaving out any of the three
  // would leave this check of the defaults without its ground.
  const auto settings = parseRepositorySettings("custom_rules:\n  - id: todo\n    title: A TODO\n    pattern: TODO\n");
  ASSERT_EQ(settings.customRules.value.size(), 1u);
  // A custom rule without a severity is Medium, which differs from the Low that min_severity falls
  // back to.
  EXPECT_EQ(settings.customRules.value[0].severity, Severity::Medium);
  EXPECT_TRUE(settings.customRules.value[0].paths.empty());
  EXPECT_FALSE(settings.customRules.value[0].fix);
}

TEST(SettingsReader, RefusesMistakesWithTheFileTheLineAndWhatIsWrong) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ignore: [a\nmin_severity: low\n", ".kestrelwood.yml, line 2: this is not valid YAML (end of sequence flow not found)."},
      {"a: b\n  c: d\n", ".kestrelwood.yml, line 2: this is not valid YAML (illegal map value)."},
      {"- ignore\n", ".kestrelwood.yml, line 1: the settings must be a mapping of keys such as ignore and min_severity."},
      {"ignore: []\n---\nignore: []\n", ".kestrelwood.yml, line 3: a second YAML document begins here; the settings are one mapping."},
      {"\n\nignor: [a]\n",
       ".kestrelwood.yml, line 3: \"ignor\" is not a setting; the settings are ignore, min_severity, rules, "
       "instructions, path_instructions, custom_rules and dismissed."},
      {"ignore: []\nignore: [b]\n", ".kestrelwood.yml, line 2: \"ignore\" is given twice."},
      {"ignore: docs/\n", ".kestrelwood.yml, line 1: \"ignore\" must be a list of path patterns."},
      {"ignore:\n  - a\n  - {b: c}\n", ".kestrelwood.yml, line 3: \"ignore\" must be a list of path patterns."},
      {"ignore: ['[a']\n", ".kestrelwood.yml, line 1: the path pattern \"[a\" in \"ignore\" has an unclosed \"[\"."},
      {"ignore: []\nmin_severity: critical\n", ".kestrelwood.yml, line 2: \"min_severity\" must be one of low, medium, high."},
      {"instructions: [a, b]\n", ".kestrelwood.yml, line 1: \"instructions\" must be text."},
      {"rules: [a]\n", ".kestrelwood.yml, line 1: \"rules\" must be a mapping with disable and severity."},
      {"rules:\n  enable: [a]\n", ".kestrelwood.yml, line 2: \"rules\" takes disable and severity, not \"enable\"."},
      {"rules:\n  disable:\n    - no-changed-when\n    - no-such-rule\n",
       ".kestrelwood.yml, line 4: \"rules.disable\" names \"no-such-rule\", which is not a rule of the catalogue "
       "(`kestrelwood-review rules` lists them)."},
      {"rules:\n  severity:\n    made-up: high\n",
       ".kestrelwood.yml, line 3: \"rules.severity\" names \"made-up\", which is not a rule of the catalogue "
       "(`kestrelwood-review rules` lists them)."},
      {"rules:\n  severity:\n    debug-output: urgent\n",
       ".kestrelwood.yml, line 3: \"rules.severity.debug-output\" must be one of low, medium, high."},
      {"path_instructions:\n  - instructions: x\n",
       ".kestrelwood.yml, line 2: an entry of \"path_instructions\" has no \"path\"."},
      {"path_instructions:\n  - path: '!src'\n    instructions: x\n",
       ".kestrelwood.yml, line 2: the path pattern \"!src\" in \"path_instructions\" cannot start with \"!\" here: it "
       "selects the files the instructions are for."},
      {"path_instructions:\n  - path: src\n    text: x\n",
       ".kestrelwood.yml, line 3: an entry of \"path_instructions\" takes path and instructions, not \"text\"."},
      {"custom_rules:\n  - title: t\n    pattern: a\n", ".kestrelwood.yml, line 2: a custom rule has no \"id\"."},
      {"custom_rules:\n  - id: x\n    title: t\n    pattern: a(b\n",
       ".kestrelwood.yml, line 4: the pattern of the custom rule \"x\" is not a regular expression RE2 accepts "
       "(missing ): a(b)."},
      {"custom_rules:\n  - id: x\n    title: t\n    pattern: (a)\\1\n",
       ".kestrelwood.yml, line 4: the pattern of the custom rule \"x\" is not a regular expression RE2 accepts "
       "(invalid escape sequence: \\1)."},
      {"custom_rules:\n  - id: x\n    title: t\n    pattern: a(b)\n    fix: '\\2'\n",
       ".kestrelwood.yml, line 5: the fix of the custom rule \"x\" cannot be filled from the pattern (Rewrite "
       "schema requests 2 matches, but the regexp only has 1 parenthesized subexpressions)."},
      {"custom_rules:\n  - id: secret-aws-access-key\n    title: t\n    pattern: a\n",
       ".kestrelwood.yml, line 2: the custom rule id \"secret-aws-access-key\" is a rule of the catalogue already; "
       "choose another id."},
      {"custom_rules:\n  - {id: x, title: t, pattern: a}\n  - {id: x, title: u, pattern: b}\n",
       ".kestrelwood.yml, line 3: the custom rule id \"x\" is used twice."},
      {"custom_rules:\n  - {id: 'no spaces', title: t, pattern: a}\n",
       ".kestrelwood.yml, line 2: the custom rule id \"no spaces\" must be letters, digits, '-', '_' and '.' (at most "
       "64, starting with a letter or digit)."},
      {"custom_rules:\n  - {id: x, title: t, pattern: a, severity: huge}\n",
       ".kestrelwood.yml, line 2: \"severity\" must be one of low, medium, high."},
      {"dismissed:\n  - fingerprint: 0123456789ABCDEF\n",
       ".kestrelwood.yml, line 2: the fingerprint \"0123456789ABCDEF\" is not one: a fingerprint is 8 to 64 "
       "lowercase hexadecimal digits."},
      {"dismissed:\n  - reason: no\n", ".kestrelwood.yml, line 2: an entry of \"dismissed\" has no \"fingerprint\"."},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the streamed text tells which one
  // failed.
  for (const auto& [text, sentence] : cases) EXPECT_EQ(refusalOf(text), sentence) << text;
}

// Each text gets past the limits that are not under test. The first is 17 bytes over the size cap,
// since the key, quotes and line break come on top of kMaxSettingsBytes. The long pattern has
// 2,048 characters against 1,024 allowed, but its file stays small. The pattern \pL{1000} has 9
// characters, so it passes the length check and fails only when RE2 compiles it.
TEST(SettingsReader, RefusesHostileFilesWithASentence) {
  // Larger than the cap: not parsed at all.
  EXPECT_EQ(refusalOf("instructions: '" + std::string(kMaxSettingsBytes, 'x') + "'\n"),
            ".kestrelwood.yml is larger than 64 KiB; settings are a few lines, so it was not read.");

  // A pattern of 100 KB cannot fit in a file; one over the pattern cap can.
  EXPECT_EQ(refusalOf("custom_rules:\n  - id: x\n    title: t\n    pattern: '" + std::string(2 * kMaxPatternLength, 'a') +
                      "'\n"),
            ".kestrelwood.yml, line 4: the pattern of the custom rule \"x\" is longer than 1024 characters.");
  // A short pattern that expands past the memory cap.
  EXPECT_EQ(refusalOf("custom_rules:\n  - {id: x, title: t, pattern: '\\pL{1000}'}\n"),
            ".kestrelwood.yml, line 2: the pattern of the custom rule \"x\" is not a regular expression RE2 accepts "
            "(pattern too large - compile failed).");

  // Nesting: past our cap, and past the parser's own guard.
  std::string nested = "ignore: ";
  // Twenty levels against the eight allowed. The brackets are closed again below, so the text is
  // valid YAML and depth is the reason for the refusal.
  for (int i = 0; i < 20; ++i) nested += "[";
  for (int i = 0; i < 20; ++i) nested += "]";
  EXPECT_EQ(refusalOf(nested + "\n"),
            ".kestrelwood.yml, line 1: the values nest more than 8 levels deep; no setting needs that.");
  // 60,009 bytes in all, under the 64 KiB cap, so the size check does not answer first. The user
  // sees the same sentence as for 20 levels.
  const std::string deep = "ignore: " + std::string(30'000, '[') + std::string(30'000, ']') + "\n";
  EXPECT_EQ(refusalOf(deep), ".kestrelwood.yml, line 1: the values nest more than 8 levels deep; no setting needs that.");

  // Billion laughs: nine levels of ten aliases each would be 10^9 values.
  std::string laughs = "a0: &a0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  // Levels are written in ascending order because YAML needs an anchor defined before its alias.
  // a1 stands for 100 strings, a2 for 1,000 and a3 for 10,000, while the text itself stays below 1
  // KB.
  for (int level = 1; level <= 9; ++level) {
    laughs += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
    for (int i = 0; i < 10; ++i) laughs += std::string(i ? ", " : "") + "*a" + std::to_string(level - 1);
    laughs += "]\n";
  }
  // Looking for a part of the sentence leaves the reported line open. "a0" is no setting either,
  // so this also shows that values are counted before unknown keys are refused.
  const auto refusal = refusalOf(laughs);
  EXPECT_NE(refusal.find("the file holds more than 10,000 values (an alias counts each time it is used)"),
            std::string::npos)
      << refusal;

  // Aliases within the schema's depth: a list of 1,000 aliases of a long list.
  std::string many = "base: &b [";
  // With the closing "p" the list has 901 entries. It is used 901 times below, which makes 811,801
  // values from a text of about 9 KB, with few levels of nesting. Neither the size cap nor the
  // depth cap can therefore refuse it first.
  for (int i = 0; i < 900; ++i) many += "p" + std::to_string(i) + ", ";
  many += "p]\nrules:\n  disable: [";
  for (int i = 0; i < 900; ++i) many += "*b, ";
  many += "*b]\n";
  EXPECT_NE(refusalOf(many).find("more than 10,000 values"), std::string::npos);
}

TEST(SettingsReader, TheReviewedVersionsFileOrTheDefaults) {
  // Files are picked by name. "extends" is not a setting, so reading .yamllint by mistake would
  // throw instead of giving the defaults.
  const std::vector<repository::SettingsFile> none = {{".yamllint", "extends: default\n"}};
  EXPECT_TRUE(settingsOfReviewedVersion(none).minSeverity.isDefault());

  const std::vector<repository::SettingsFile> some = {{".kestrelwood.yml", "min_severity: high\n"}};
  EXPECT_EQ(settingsOfReviewedVersion(some).minSeverity.value, Severity::High);

  // The content is empty, so the refusal can only come from the third member being true, not from
  // measuring the text.
  const std::vector<repository::SettingsFile> huge = {{".kestrelwood.yml", "", true}};
  EXPECT_THROW(
      {
        try {
          // The inner catch checks the sentence and then rethrows, because EXPECT_THROW needs to
          // see the exception itself. If nothing is thrown, the sentence check is skipped and
          // EXPECT_THROW fails the test.
          settingsOfReviewedVersion(huge);
        } catch (const review::ReviewError& error) {
          EXPECT_STREQ(error.what(), ".kestrelwood.yml is larger than 64 KiB; settings are a few lines, so it was not read.");
          throw;
        }
      },
      review::ReviewError);
}

}  // namespace
}  // namespace kestrelwood::settings
