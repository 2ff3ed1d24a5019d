#include "service/core/rules/suppressions.hpp"

#include <yaml-cpp/yaml.h>

#include <array>
#include <initializer_list>
#include <unordered_map>

#include "service/core/rules/line_text.hpp"
#include "service/core/rules/rule_catalogue.hpp"

namespace kestrelwood::rules {
namespace {

using KnownField = std::string_view KnownIds::*;

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (toLowerAscii(a[i]) != toLowerAscii(b[i])) return false;
  return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

/// Whether `written` is one of the rule's ids in any of `fields`.
bool knownAs(const Rule& rule, std::string_view written, std::initializer_list<KnownField> fields) {
  for (const auto field : fields)
    for (const auto id : splitIds(rule.knownAs.*field))
      if (equalNoCase(id, written)) return true;
  return false;
}

/// An AVD id as the catalogue keeps it: "AVD-AWS-0107" and "AWS-0107" alike.
std::string_view withoutAvdPrefix(std::string_view id) {
  return startsWithNoCase(id, "AVD-") ? id.substr(4) : id;
}

/// Whether `written` names the ansible-lint rule of `rule`: its name, or
/// the rule a "name[sub-rule]" id belongs to.
bool namesAnsibleLintRule(const Rule& rule, std::string_view written) {
  for (const auto id : splitIds(rule.knownAs.ansibleLint))
    if (equalNoCase(id, written) || (startsWithNoCase(id, written) && id.size() > written.size() &&
                                     id[written.size()] == '['))
      return true;
  return false;
}

/// Whether `written` names `rule` by its own id or any well-known one.
bool namesRule(const Rule& rule, std::string_view written) {
  return equalNoCase(rule.id, written) || knownAs(rule, withoutAvdPrefix(written), {&KnownIds::avd}) ||
         knownAs(rule, written,
                 {&KnownIds::ansibleLint, &KnownIds::tfsec, &KnownIds::checkov, &KnownIds::gitleaks,
                  &KnownIds::tflint});
}

// ---------------------------------------------------------------------------
// Comments in any language

constexpr std::array<std::string_view, 10> kCommentOpeners = {"#", "//", "--", ";", "/*", "<!--", "%", "'", "{#", "(*"};

/// A batch file's comment word.
bool startsWithRem(std::string_view text) {
  return startsWithNoCase(text, "rem") && (text.size() == 3 || isBlank(text[3]));
}

/// Whether `line` holds a comment and nothing else.
bool isCommentOnly(std::string_view line) {
  const auto text = trimmed(line);
  if (text.empty()) return false;
  for (const auto opener : kCommentOpeners)
    if (text.starts_with(opener)) return true;
  // the inner line of a block comment, a batch file's REM or ::
  return text.front() == '*' || text.starts_with("::") || startsWithRem(text);
}

/// Whether a comment has begun in `before`, the part of a line ahead of a marker.
bool commentBegunIn(std::string_view before) {
  for (const auto opener : kCommentOpeners)
    if (before.find(opener) != std::string_view::npos) return true;
  return isCommentOnly(before);
}

/// The text after each `marker` of `line` that stands in a comment.
std::vector<std::string_view> afterMarkersInComments(std::string_view line, std::string_view marker) {
  std::vector<std::string_view> found;
  for (auto at = line.find(marker); at != std::string_view::npos; at = line.find(marker, at + 1))
    if (commentBegunIn(line.substr(0, at))) found.push_back(line.substr(at + marker.size()));
  return found;
}

/// The leading run of characters an id is made of.
std::string_view leadingId(std::string_view text, bool allowDash) {
  std::size_t end = 0;
  while (end < text.size() && (isWordChar(text[end]) || (allowDash && (text[end] == '-' || text[end] == '.')))) ++end;
  return text.substr(0, end);
}

// ---------------------------------------------------------------------------
// The forms

/// `kestrelwood:ignore` alone, or with a list naming the rule.
bool kestrelwoodIgnores(std::string_view line, const Rule& rule) {
  for (const auto rest : afterMarkersInComments(line, "kestrelwood:ignore")) {
    if (rest.empty() || (rest.front() != '[' && !isWordChar(rest.front()) && rest.front() != '-' &&
                         rest.front() != ':'))
      return true;
    if (rest.front() != '[') continue;
    const auto close = rest.find(']');
    if (close == std::string_view::npos) continue;  // an unfinished list silences nothing
    auto list = rest.substr(1, close - 1);
    while (!list.empty()) {
      const auto comma = list.find(',');
      if (namesRule(rule, trimmed(list.substr(0, comma)))) return true;
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  return false;
}

/// A "YYYY-MM-DD" date.
std::optional<std::chrono::sys_days> dateOf(std::string_view text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (std::size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
      if (!isAsciiDigit(text[i])) return std::nullopt;
      parts[p] = parts[p] * 10 + (text[i] - '0');
    }
  }
  const std::chrono::year_month_day date{std::chrono::year(parts[0]), std::chrono::month(unsigned(parts[1])),
                                         std::chrono::day(unsigned(parts[2]))};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date);
}

/// `tfsec:ignore:ID` or `trivy:ignore:ID` naming the rule, not expired.
bool tfsecOrTrivyIgnores(std::string_view line, const Rule& rule, std::chrono::sys_days today) {
  for (const auto marker : {std::string_view("tfsec:ignore:"), std::string_view("trivy:ignore:")}) {
    for (const auto rest : afterMarkersInComments(line, marker)) {
      const auto id = leadingId(rest, true);
      auto after = rest.substr(id.size());
      // Trivy's [attribute=value] narrows an ignore to some values: not
      // read here, so such an ignore silences nothing rather than too much.
      if (id.empty() || after.starts_with('[')) continue;
      if (after.starts_with(":exp:")) {
        const auto expiry = dateOf(after.substr(5));
        if (!expiry || today >= *expiry) continue;
      }
      if (knownAs(rule, withoutAvdPrefix(id), {&KnownIds::avd}) || knownAs(rule, id, {&KnownIds::tfsec})) return true;
    }
  }
  return false;
}

/// Checkov's `checkov:skip=CKV_ID` (or the older `bridgecrew:skip=`).
bool checkovSkips(std::string_view line, const Rule& rule) {
  for (const auto marker : {std::string_view("checkov:skip="), std::string_view("bridgecrew:skip=")})
    for (const auto rest : afterMarkersInComments(line, marker))
      if (const auto id = leadingId(trimmed(rest), false); !id.empty() && knownAs(rule, id, {&KnownIds::checkov}))
        return true;
  return false;
}

/// ansible-lint's `# noqa name ...`: the names are the words after it.
bool noqaNames(std::string_view line, const Rule& rule) {
  for (auto at = line.find("# noqa"); at != std::string_view::npos; at = line.find("# noqa", at + 1)) {
    auto rest = line.substr(at + 6);
    if (!rest.empty() && !isBlank(rest.front()) && rest.front() != ':') continue;  // "# noqatest"
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == ':')) rest.remove_prefix(1);
    while (!rest.empty()) {
      std::size_t end = 0;
      while (end < rest.size() && !isBlank(rest[end])) ++end;
      if (namesAnsibleLintRule(rule, rest.substr(0, end))) return true;
      rest.remove_prefix(end);
      while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
    }
  }
  return false;
}

bool onList(const std::vector<std::string>& list, const Rule& rule) {
  for (const auto& entry : list)
    if (namesAnsibleLintRule(rule, entry)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Where each form counts

/// The lines where a comment silences the finding: its own line and the
/// scope's first line (any comment), and the line right above each (a
/// comment-only line).
template <typename Silences>
bool silencedAround(const ReviewedFile& file, const review::Finding& finding, Silences silences) {
  const auto check = [&](int number, bool commentOnly) {
    const auto text = withoutCr(file.line(number));
    return (!commentOnly || isCommentOnly(text)) && silences(text);
  };
  if (check(finding.line, false) || check(finding.line - 1, true)) return true;
  return finding.scopeFirstLine > 0 && (check(finding.scopeFirstLine, false) || check(finding.scopeFirstLine - 1, true));
}

/// Whether any line of the finding's scope (its own line without one) silences it.
template <typename Silences>
bool silencedInScope(const ReviewedFile& file, const review::Finding& finding, Silences silences) {
  const int first = finding.scopeFirstLine > 0 ? finding.scopeFirstLine : finding.line;
  const int last = std::max(first, finding.scopeFirstLine > 0 ? finding.scopeLastLine : finding.line);
  for (int number = first; number <= last && number <= file.lineCount(); ++number)
    if (silences(withoutCr(file.line(number)))) return true;
  return false;
}

bool isSilenced(const review::Finding& finding, const Rule& rule, const ReviewedFile& file,
                const AnsibleLintLists& lists, std::chrono::sys_days today) {
  if (silencedAround(file, finding, [&](std::string_view line) { return kestrelwoodIgnores(line, rule); }))
    return true;
  if (rule.family == RuleFamily::Secrets &&
      withoutCr(file.line(finding.line)).find("gitleaks:allow") != std::string_view::npos)
    return true;
  if (!rule.knownAs.avd.empty() || !rule.knownAs.tfsec.empty()) {
    if (silencedAround(file, finding, [&](std::string_view line) { return tfsecOrTrivyIgnores(line, rule, today); }))
      return true;
  }
  if (!rule.knownAs.checkov.empty() &&
      silencedInScope(file, finding, [&](std::string_view line) { return checkovSkips(line, rule); }))
    return true;
  if (!rule.knownAs.ansibleLint.empty()) {
    if (onList(lists.skipList, rule)) return true;
    if (silencedInScope(file, finding, [&](std::string_view line) { return noqaNames(line, rule); })) return true;
  }
  return false;
}

std::vector<std::string> stringsOf(const YAML::Node& list) {
  std::vector<std::string> out;
  if (!list.IsSequence()) return out;
  for (const auto& entry : list)
    if (entry.IsScalar()) out.push_back(entry.Scalar());
  return out;
}

}  // namespace

std::optional<AnsibleLintLists> parseAnsibleLintLists(std::string_view yaml) {
  YAML::Node root;
  try {
    root = YAML::Load(std::string(yaml));
  } catch (const YAML::Exception&) {
    return std::nullopt;
  }
  if (root.IsNull()) return AnsibleLintLists{};
  if (!root.IsMap()) return std::nullopt;
  return AnsibleLintLists{.skipList = stringsOf(root["skip_list"]), .warnList = stringsOf(root["warn_list"])};
}

void applySuppressions(std::vector<review::Finding>& findings, const std::vector<ReviewedFile>& files,
                       const AnsibleLintLists& lists, std::chrono::sys_days today) {
  std::vector<const ReviewedFile*> pointers;
  pointers.reserve(files.size());
  for (const auto& file : files) pointers.push_back(&file);
  applySuppressions(findings, pointers, lists, today);
}

void applySuppressions(std::vector<review::Finding>& findings, const std::vector<const ReviewedFile*>& files,
                       const AnsibleLintLists& lists, std::chrono::sys_days today) {
  std::unordered_map<std::string_view, const ReviewedFile*> byPath;
  for (const auto* file : files) byPath.emplace(file->path(), file);
  std::erase_if(findings, [&](review::Finding& finding) {
    const Rule* rule = findRule(finding.ruleId);
    const auto file = byPath.find(finding.file);
    if (!rule || file == byPath.end()) return false;
    if (isSilenced(finding, *rule, *file->second, lists, today)) return true;
    if (!rule->knownAs.ansibleLint.empty() && onList(lists.warnList, *rule)) finding.severity = review::Severity::Low;
    return false;
  });
}

}  // namespace kestrelwood::rules
