/*
 * Turns the text of a settings file into a RepositorySettings record and stops at the first
 * problem with a bad-request error. parseRepositorySettings checks the size, lets yaml-cpp build
 * the node tree, then passes one Reader over it twice: checkShape first limits depth and value
 * count, and read then converts values by key. The Reader holds the file name for its messages and
 * the running value count. Below read, small helpers check one kind of value each and pass a
 * fallback line down, so that an error can name a line even where a node has none of its own.
 */
#include "service/core/settings/settings_reader.hpp"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "service/core/review_error.hpp"
#include "service/core/rules/rule_catalogue.hpp"
#include "service/core/settings/custom_pattern.hpp"

namespace kestrelwood::settings {
namespace {

using review::Severity;

// Bounds on the length of a dismissed finding's fingerprint, both inclusive: 8 and 64 digits pass,
// 7 and 65 are refused in dismissals.
constexpr std::size_t kMinFingerprintDigits = 8;
constexpr std::size_t kMaxFingerprintDigits = 64;
constexpr std::size_t kMaxRuleIdLength = 64;

/// 10000 as "10,000", for sentences.
std::string withThousands(std::size_t number) {
  // Works on the decimal text and puts a comma where the digits left are a multiple of three. For
  // 10000 that is at i = 2, since 5 - 2 = 3. The i > 0 test keeps a number such as 100 from
  // starting with a comma.
  const auto digits = std::to_string(number);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The match is exact, so "High" or "HIGH" gives nullopt, which the caller turns into a refusal.
std::optional<Severity> severityOf(std::string_view word) {
  if (word == "low") return Severity::Low;
  if (word == "medium") return Severity::Medium;
  if (word == "high") return Severity::High;
  return std::nullopt;
}

// Gives true for empty text, so the caller has to check the length as well, as dismissals does
// before it calls this.
bool isLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isRuleIdText(std::string_view id) {
  const auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
  };
  // The emptiness test has to come first, because front() on an empty string is undefined.
  return !id.empty() && id.size() <= kMaxRuleIdLength && std::all_of(id.begin(), id.end(), allowed) &&
         id.front() != '-' && id.front() != '.';
}

/// Walks one parsed document and fills the record; every refusal is a
/// ReviewError naming the file and the line.
class Reader {
 public:
  // Copies the name, so the Reader does not depend on the caller's text staying alive.
  explicit Reader(std::string_view fileName) : file_(fileName) {}

  // Takes a line counted from 1. Being noreturn, it lets callers use a value straight after
  // checking it, as severity does with *found.
  [[noreturn]] void fail(int line, const std::string& what) const {
    throw review::badRequest(file_ + ", line " + std::to_string(line) + ": " + what);
  }

  /// yaml-cpp counts lines from 0; a node made up without a place (an
  /// empty value) takes its key's line.
  static int lineOf(const YAML::Node& node, int fallback) {
    const auto mark = node.Mark();
    return mark.is_null() || mark.line < 0 ? fallback : mark.line + 1;
  }

  /// Refuses nesting and value counts past the caps before anything is
  /// read by type, so that a value reached through many aliases is paid
  /// for each time.
  void checkShape(const YAML::Node& node, int depth, int parentLine) {
    // The line found here becomes the fallback for the children, so a nested node without a place
    // reports its nearest ancestor that has one.
    const int line = lineOf(node, parentLine);
    // Containers, keys and scalars count alike: `a: 1` is three values, the mapping, the key and
    // the 1. The count is raised and tested before going down into the node, so the walk ends at
    // value 10,001 however many the aliases would give.
    if (++values_ > kMaxValues)
      fail(line, "the file holds more than " + withThousands(kMaxValues) +
                     " values (an alias counts each time it is used); settings are a few lines.");
    // The root is depth 1, so depth 8 passes and 9 is refused. A pattern inside a custom rule's
    // `paths` sits at depth 5: root, list of rules, rule, list of paths, pattern. This also bounds
    // the recursion of this method.
    if (depth > kMaxNestingDepth)
      fail(line, "the values nest more than " + std::to_string(kMaxNestingDepth) + " levels deep; no setting needs that.");
    if (node.IsMap()) {
      for (const auto& entry : node) {
        checkShape(entry.first, depth + 1, line);
        checkShape(entry.second, depth + 1, line);
      }
    } else if (node.IsSequence()) {
      for (const auto& item : node) checkShape(item, depth + 1, line);
    }
  }

  // Expects a tree that checkShape has passed. Fields whose key is absent or empty keep the
  // defaults of RepositorySettings.
  RepositorySettings read(const YAML::Node& root) {
    RepositorySettings settings;
    if (root.IsNull()) return settings;
    if (!root.IsMap())
      fail(lineOf(root, 1), "the settings must be a mapping of keys such as ignore and min_severity.");
    std::set<std::string> seen;
    for (const auto& entry : root) {
      const int line = lineOf(entry.first, 1);
      // Runs before the test for an empty value, so a key written twice is refused even when one
      // of the two holds nothing.
      const auto key = keyText(entry.first, line, seen, "");
      const auto& value = entry.second;
      const int valueLine = lineOf(value, line);
      if (value.IsNull()) continue;  // `key:` with nothing: the default
      if (key == "ignore") {
        settings.ignore = {globList(value, valueLine, "ignore"), line};
      } else if (key == "min_severity") {
        settings.minSeverity = {severity(value, valueLine, "min_severity"), line};
      } else if (key == "rules") {
        // Passes the whole record instead of taking a result, because `rules` fills two of its
        // fields, each with the line of its own key.
        readRules(value, valueLine, settings);
      } else if (key == "instructions") {
        settings.instructions = {text(value, valueLine, "instructions"), line};
      } else if (key == "path_instructions") {
        settings.pathInstructions = {pathInstructions(value, valueLine), line};
      } else if (key == "custom_rules") {
        settings.customRules = {customRules(value, valueLine), line};
      } else if (key == "dismissed") {
        settings.dismissed = {dismissals(value, valueLine), line};
      } else {
        fail(line, quoted(key) +
                       " is not a setting; the settings are ignore, min_severity, rules, instructions, "
                       "path_instructions, custom_rules and dismissed.");
      }
    }
    return settings;
  }

 private:
  /// A mapping's key as text, each once.
  std::string keyText(const YAML::Node& key, int line, std::set<std::string>& seen, std::string_view where) {
    if (!key.IsScalar()) fail(line, std::string(where) + "a key must be a plain word.");
    const auto& name = key.Scalar();
    // insert reports whether the name was new, so one call both tests and records it. The set
    // belongs to the caller, one for each mapping, so the same key may appear in two different
    // mappings.
    if (!seen.insert(name).second) fail(line, std::string(where) + quoted(name) + " is given twice.");
    return name;
  }

  std::string text(const YAML::Node& node, int line, std::string_view what) {
    if (!node.IsScalar()) fail(line, quoted(what) + " must be text.");
    // Returns the scalar as written, without converting it: `title: 123` gives the text "123". An
    // empty value is null in yaml-cpp, not a scalar, and is refused above.
    return node.Scalar();
  }

  Severity severity(const YAML::Node& node, int line, std::string_view what) {
    // The kind of node is tested before its text is read, so a list, a mapping or an empty value
    // gets the same sentence as an unknown word.
    const auto found = node.IsScalar() ? severityOf(node.Scalar()) : std::nullopt;
    if (!found) fail(line, quoted(what) + " must be one of low, medium, high.");
    return *found;
  }

  /// The items of a list, each with its line; `items` names what it holds.
  std::vector<std::pair<YAML::Node, int>> list(const YAML::Node& node, int line, std::string_view what,
                                              std::string_view items, std::size_t cap = kMaxListEntries) {
    if (!node.IsSequence()) fail(line, quoted(what) + " must be a list of " + std::string(items) + ".");
    // Checked before the items are copied out. A list of exactly `cap` entries passes.
    if (node.size() > cap)
      fail(line, quoted(what) + " holds more than " + withThousands(cap) + " entries.");
    std::vector<std::pair<YAML::Node, int>> out;
    // A YAML::Node is a handle to shared data, so these copies are cheap and do not duplicate the
    // items' contents.
    for (const auto& item : node) out.emplace_back(item, lineOf(item, line));
    return out;
  }

  std::vector<std::pair<std::string, int>> texts(const YAML::Node& node, int line, std::string_view what,
                                                 std::string_view items) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& [item, itemLine] : list(node, line, what, items)) {
      // An entry with nothing after its dash is null and so is refused here, not skipped as an
      // empty key is.
      if (!item.IsScalar()) fail(itemLine, quoted(what) + " must be a list of " + std::string(items) + ".");
      out.emplace_back(item.Scalar(), itemLine);
    }
    return out;
  }

  GlobList globList(const YAML::Node& node, int line, std::string_view what) {
    GlobList globs;
    for (const auto& [pattern, itemLine] : texts(node, line, what, "path patterns")) {
      std::string problem;
      // On failure `problem` holds the second half of the sentence, which is why the message
      // places it right after the pattern's name.
      if (!globs.add(pattern, problem))
        fail(itemLine, "the path pattern " + quoted(pattern) + " in " + quoted(what) + " " + problem + ".");
    }
    return globs;
  }

  void readRules(const YAML::Node& node, int line, RepositorySettings& settings) {
    if (!node.IsMap()) fail(line, "\"rules\" must be a mapping with disable and severity.");
    std::set<std::string> seen;
    for (const auto& entry : node) {
      const int keyLine = lineOf(entry.first, line);
      const auto key = keyText(entry.first, keyLine, seen, "in \"rules\", ");
      const auto& value = entry.second;
      const int valueLine = lineOf(value, keyLine);
      if (value.IsNull()) continue;
      if (key == "disable") {
        std::vector<std::string> ids;
        for (auto& [id, idLine] : texts(value, valueLine, "rules.disable", "rule ids")) {
          // The id has to be checked before the next line moves it away.
          catalogueId(id, idLine, "rules.disable");
          ids.push_back(std::move(id));
        }
        // Assigned only once the whole list has passed. An id listed twice stays in twice, since
        // this list is not checked for repeats.
        settings.disabledRules = {std::move(ids), keyLine};
      } else if (key == "severity") {
        if (!value.IsMap()) fail(valueLine, "\"rules.severity\" must be a mapping of rule ids to low, medium or high.");
        // The cap is repeated here because a mapping does not go through list(), which applies it
        // to sequences.
        if (value.size() > kMaxListEntries)
          fail(valueLine, "\"rules.severity\" holds more than " + withThousands(kMaxListEntries) + " entries.");
        std::vector<RuleSeverity> severities;
        std::set<std::string> ids;
        for (const auto& pair : value) {
          const int idLine = lineOf(pair.first, valueLine);
          // Ids are the keys of this mapping, so keyText with its own set refuses the same rule
          // given two severities.
          const auto id = keyText(pair.first, idLine, ids, "in \"rules.severity\", ");
          catalogueId(id, idLine, "rules.severity");
          // An empty value is not skipped at this level: `some-id:` with nothing after it is
          // refused by severity().
          severities.push_back({id, severity(pair.second, lineOf(pair.second, idLine), "rules.severity." + id), idLine});
        }
        settings.ruleSeverities = {std::move(severities), keyLine};
      } else {
        fail(keyLine, "\"rules\" takes disable and severity, not " + quoted(key) + ".");
      }
    }
  }

  // Stops a misspelt id from being accepted as a setting that matches no rule.
  void catalogueId(const std::string& id, int line, std::string_view what) {
    if (!rules::findRule(id))
      fail(line, quoted(what) + " names " + quoted(id) +
                     ", which is not a rule of the catalogue (`kestrelwood-review rules` lists them).");
  }

  /// The fields of one list entry that is a mapping of `allowed` keys.
  std::map<std::string, std::pair<YAML::Node, int>> fields(const YAML::Node& node, int line, std::string_view what,
                                                           const std::vector<std::string_view>& allowed) {
    // Joins the allowed keys for the messages: two give "path and instructions", three would give
    // "a, b and c".
    std::string names;
    for (std::size_t i = 0; i < allowed.size(); ++i)
      names += (i == 0 ? "" : i + 1 == allowed.size() ? " and " : ", ") + std::string(allowed[i]);
    if (!node.IsMap()) fail(line, "each entry of " + quoted(what) + " must be a mapping with " + names + ".");
    std::map<std::string, std::pair<YAML::Node, int>> out;
    std::set<std::string> seen;
    for (const auto& entry : node) {
      const int keyLine = lineOf(entry.first, line);
      auto key = keyText(entry.first, keyLine, seen, "in an entry of " + quoted(what) + ", ");
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
        fail(keyLine, "an entry of " + quoted(what) + " takes " + names + ", not " + quoted(key) + ".");
      // Drops keys without a value, so the caller sees `title:` with nothing after it exactly as
      // if it were missing. Required keys then fail in requiredText, and optional ones keep their
      // defaults.
      if (!entry.second.IsNull()) out.emplace(std::move(key), std::pair{entry.second, lineOf(entry.second, keyLine)});
    }
    return out;
  }

  std::string requiredText(const std::map<std::string, std::pair<YAML::Node, int>>& fields, std::string_view key,
                           int line, const std::string& entry) {
    const auto found = fields.find(std::string(key));
    // A missing key has no line of its own, so the error points at the entry; a value of the wrong
    // type is reported at its own line by text().
    if (found == fields.end()) fail(line, entry + " has no " + quoted(key) + ".");
    return text(found->second.first, found->second.second, key);
  }

  std::vector<PathInstruction> pathInstructions(const YAML::Node& node, int line) {
    std::vector<PathInstruction> out;
    for (const auto& [item, itemLine] : list(node, line, "path_instructions", "{path, instructions} entries")) {
      const auto entry = fields(item, itemLine, "path_instructions", {"path", "instructions"});
      const auto path = requiredText(entry, "path", itemLine, "an entry of \"path_instructions\"");
      // at() cannot throw here, because requiredText has just found the key.
      const int pathLine = entry.at("path").second;
      std::string problem;
      // A leading "!" skips the compile and leaves glob empty, so both kinds of refusal share the
      // one fail below. The next line then supplies the reason that compile would otherwise have
      // written.
      auto glob = path.starts_with('!') ? std::nullopt : PathGlob::compile(path, problem);
      if (path.starts_with('!')) problem = "cannot start with \"!\" here: it selects the files the instructions are for";
      if (!glob) fail(pathLine, "the path pattern " + quoted(path) + " in \"path_instructions\" " + problem + ".");
      out.push_back({std::move(*glob), requiredText(entry, "instructions", itemLine, "the path instruction for " + quoted(path)),
                     itemLine});
    }
    return out;
  }

  std::vector<CustomRule> customRules(const YAML::Node& node, int line) {
    std::vector<CustomRule> out;
    std::set<std::string> ids;
    for (const auto& [item, itemLine] :
         list(node, line, "custom_rules", "{id, title, pattern, ...} entries", kMaxCustomRules)) {
      const auto entry =
          fields(item, itemLine, "custom_rules", {"id", "title", "pattern", "paths", "severity", "message", "fix"});
      CustomRule rule;
      rule.line = itemLine;
      // The id is read and checked before the other fields because their messages name the rule by
      // it.
      rule.id = requiredText(entry, "id", itemLine, "a custom rule");
      const int idLine = entry.at("id").second;
      if (!isRuleIdText(rule.id))
        fail(idLine, "the custom rule id " + quoted(rule.id) +
                         " must be letters, digits, '-', '_' and '.' (at most 64, starting with a letter or digit).");
      // Custom ids must differ from the catalogue's and from each other, so that one id stands for
      // one rule.
      if (rules::findRule(rule.id))
        fail(idLine, "the custom rule id " + quoted(rule.id) + " is a rule of the catalogue already; choose another id.");
      if (!ids.insert(rule.id).second) fail(idLine, "the custom rule id " + quoted(rule.id) + " is used twice.");
      const auto named = "the custom rule " + quoted(rule.id);

      rule.title = requiredText(entry, "title", itemLine, named);
      rule.pattern = requiredText(entry, "pattern", itemLine, named);
      const int patternLine = entry.at("pattern").second;
      std::string problem;
      // Compiled here to refuse a bad pattern at its line and to check the fix against it. The
      // record keeps the pattern's text; the compiled form is dropped at the end of the loop step.
      const auto compiled = compileCustomPattern(rule.pattern, problem);
      if (!compiled) fail(patternLine, "the pattern of " + named + " " + problem + ".");
      if (const auto found = entry.find("paths"); found != entry.end())
        rule.paths = globList(found->second.first, found->second.second, "custom_rules." + rule.id + ".paths");
      if (const auto found = entry.find("severity"); found != entry.end())
        rule.severity = severity(found->second.first, found->second.second, "severity");
      if (const auto found = entry.find("message"); found != entry.end())
        rule.message = text(found->second.first, found->second.second, "message");
      if (const auto found = entry.find("fix"); found != entry.end()) {
        rule.fix = text(found->second.first, found->second.second, "fix");
        // Checked against the compiled pattern, so this has to stay after the compile above.
        if (!checkFixTemplate(*compiled, *rule.fix, problem))
          fail(found->second.second, "the fix of " + named + " " + problem + ".");
      }
      out.push_back(std::move(rule));
    }
    return out;
  }

  std::vector<Dismissal> dismissals(const YAML::Node& node, int line) {
    std::vector<Dismissal> out;
    for (const auto& [item, itemLine] : list(node, line, "dismissed", "{fingerprint, reason} entries")) {
      const auto entry = fields(item, itemLine, "dismissed", {"fingerprint", "reason"});
      Dismissal dismissal;
      dismissal.line = itemLine;
      dismissal.fingerprint = requiredText(entry, "fingerprint", itemLine, "an entry of \"dismissed\"");
      const auto& fingerprint = dismissal.fingerprint;
      // The length tests come first, so isLowerHex is not asked about empty text. "3fa9c01b"
      // passes with 8 digits; "3FA9C01B" is refused for its capitals.
      if (fingerprint.size() < kMinFingerprintDigits || fingerprint.size() > kMaxFingerprintDigits ||
          !isLowerHex(fingerprint))
        fail(entry.at("fingerprint").second, "the fingerprint " + quoted(fingerprint) +
                                                 " is not one: a fingerprint is " + std::to_string(kMinFingerprintDigits) +
                                                 " to " + std::to_string(kMaxFingerprintDigits) +
                                                 " lowercase hexadecimal digits.");
      if (const auto found = entry.find("reason"); found != entry.end())
        dismissal.reason = text(found->second.first, found->second.second, "reason");
      out.push_back(std::move(dismissal));
    }
    return out;
  }

  std::string file_;
  // Values seen so far by checkShape. It is not reset, so a Reader serves one document.
  std::size_t values_ = 0;
};

// Names no line, since the text is refused before it is parsed.
std::string tooLargeSentence(std::string_view fileName) {
  return std::string(fileName) + " is larger than " + std::to_string(kMaxSettingsBytes / 1024) +
         " KiB; settings are a few lines, so it was not read.";
}

}  // namespace

RepositorySettings parseRepositorySettings(std::string_view text, std::string_view fileName) {
  Reader reader(fileName);
  // Tested before the parser runs, so oversized text costs no parsing. Exactly 65,536 bytes still
  // pass.
  if (text.size() > kMaxSettingsBytes) throw review::badRequest(tooLargeSentence(fileName));
  std::vector<YAML::Node> documents;
  try {
    // LoadAll and not Load, which would return the first document and leave a second one
    // unnoticed.
    documents = YAML::LoadAll(std::string(text));
  } catch (const YAML::DeepRecursion& error) {
    // The parser has its own recursion guard, which trips while the tree is still being built,
    // before checkShape could look at it. This handler has to precede the one for YAML::Exception,
    // its base class, which would otherwise catch it as invalid YAML.
    reader.fail(error.mark.line + 1, "the values nest more than " + std::to_string(kMaxNestingDepth) +
                                         " levels deep; no setting needs that.");
  } catch (const YAML::Exception& error) {
    reader.fail(error.mark.is_null() ? 1 : error.mark.line + 1, "this is not valid YAML (" + error.msg + ").");
  }
  if (documents.empty()) return {};
  if (documents.size() > 1)
    reader.fail(Reader::lineOf(documents[1], 1), "a second YAML document begins here; the settings are one mapping.");
  // Has to run before read, which relies on depth and value count being bounded.
  reader.checkShape(documents.front(), 1, 1);
  return reader.read(documents.front());
}

RepositorySettings settingsOfReviewedVersion(std::span<const repository::SettingsFile> files) {
  for (const auto& file : files) {
    if (file.path != kSettingsFileName) continue;
    // Tested before the text is used, so a file marked as too large is refused rather than parsed.
    // The loop ends at the first file with the settings name.
    if (file.tooLarge) throw review::badRequest(tooLargeSentence(file.path));
    return parseRepositorySettings(file.text, file.path);
  }
  return {};
}

}  // namespace kestrelwood::settings
