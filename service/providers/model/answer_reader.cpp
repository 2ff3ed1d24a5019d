#include "service/providers/model/answer_reader.hpp"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "service/core/review/code_language.hpp"
#include "service/core/review_error.hpp"
#include "service/core/rules/line_text.hpp"
#include "service/core/rules/reviewed_file.hpp"

namespace kestrelwood::providers {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxFindings = 200;       // per answer; more is noise
constexpr std::size_t kMaxTitle = 160;
constexpr std::size_t kMaxText = 4000;
constexpr std::size_t kMaxFixLines = 200;
constexpr int kFixSearchDistance = 50;          // lines around the named line searched for the existing lines
constexpr std::size_t kBalancedSpanTries = 8;   // '{' positions tried as the start of the document

/// The answer's JSON document, by the first of these that parses into an
/// object or array: the whole answer, each fenced block, the text from the
/// first '{' to the last '}', the balanced span from each of the first few
/// '{'. Each try is linear, and their number is bounded.
std::vector<std::string_view> candidateDocuments(std::string_view answer) {
  std::vector<std::string_view> candidates{answer};
  for (std::size_t open = answer.find("```"); open != std::string_view::npos;) {
    const auto bodyStart = answer.find('\n', open);
    if (bodyStart == std::string_view::npos) break;
    const auto close = answer.find("```", bodyStart);
    candidates.push_back(answer.substr(bodyStart + 1, (close == std::string_view::npos ? answer.size() : close) - bodyStart - 1));
    if (close == std::string_view::npos) break;
    open = answer.find("```", close + 3);
  }
  const auto first = answer.find('{'), last = answer.rfind('}');
  if (first != std::string_view::npos && last != std::string_view::npos && last > first) {
    candidates.push_back(answer.substr(first, last - first + 1));
  }
  std::size_t start = first;
  for (std::size_t tries = 0; start != std::string_view::npos && tries < kBalancedSpanTries; ++tries) {
    int depth = 0;
    bool inString = false, escaped = false;
    std::size_t end = start;
    for (; end < answer.size(); ++end) {
      const char c = answer[end];
      if (inString) {
        if (escaped) escaped = false;
        else if (c == '\\') escaped = true;
        else if (c == '"') inString = false;
      } else if (c == '"') {
        inString = true;
      } else if (c == '{') {
        ++depth;
      } else if (c == '}' && --depth == 0) {
        break;
      }
    }
    if (end < answer.size()) candidates.push_back(answer.substr(start, end - start + 1));
    start = answer.find('{', start + 1);
  }
  return candidates;
}

/// The findings list of a parsed document: its "findings" (or "issues",
/// "suggestions") array, or the document itself when it is an array.
const json* findingsOf(const json& document) {
  if (document.is_array()) return &document;
  if (!document.is_object()) return nullptr;
  for (const char* name : {"findings", "issues", "suggestions"}) {
    const auto found = document.find(name);
    if (found != document.end() && found->is_array()) return &*found;
  }
  return nullptr;
}

std::string oneLine(std::string text, std::size_t limit) {
  for (auto& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  const auto begin = text.find_first_not_of(' ');
  const auto end = text.find_last_not_of(' ');
  text = begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
  if (text.size() > limit) {
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
    text = text.substr(0, cut) + "…";
  }
  return text;
}

std::string stringField(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) return {};
  if (found->is_string()) return found->get<std::string>();
  if (found->is_number()) return found->dump();
  return {};
}

int lineField(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) return 0;
  if (found->is_number_integer() || found->is_number_unsigned()) {
    const auto value = found->get<long long>();
    return value > 0 && value < 100'000'000 ? static_cast<int>(value) : 0;
  }
  if (found->is_string()) {
    const auto text = found->get<std::string>();
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return 0;
    return std::stoi(text);
  }
  return 0;
}

/// A list of lines: an array of strings, or one string split at line breaks.
std::optional<std::vector<std::string>> linesField(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return std::nullopt;
  std::vector<std::string> lines;
  const auto addSplit = [&](const std::string& text) {
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));
  };
  if (found->is_string()) {
    addSplit(found->get<std::string>());
  } else if (found->is_array()) {
    for (const auto& item : *found) {
      if (!item.is_string()) return std::nullopt;
      addSplit(item.get<std::string>());
    }
  } else {
    return std::nullopt;
  }
  for (auto& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  if (lines.size() > kMaxFixLines) return std::nullopt;
  return lines;
}

review::Severity severityOf(const std::string& text) {
  const std::string word = rules::lowerAscii(text);
  if (word == "high" || word == "critical" || word == "error" || word == "blocker" || word == "major") return review::Severity::High;
  if (word == "low" || word == "info" || word == "minor" || word == "note" || word == "style" || word == "nit") return review::Severity::Low;
  return review::Severity::Medium;
}

std::string categoryOf(const json& entry) {
  std::string category = rules::lowerAscii(oneLine(stringField(entry, "category"), 40));
  std::erase_if(category, [](unsigned char c) { return !(std::isalnum(c) || c == '-' || c == '_' || c == ' '); });
  return category.empty() ? "general" : category;
}

/// The reviewed files a model's findings name, each indexed (its lines and
/// added lines) once, when a finding first names it.
class NamedFiles {
 public:
  explicit NamedFiles(const repository::ChangeSet& changes) : changes_(changes) {}

  /// The reviewed file at `path`, or at `path` without a leading "./",
  /// "a/", "b/" or "/" (diff prefixes a model may copy); null for a path
  /// the change does not hold or deletes.
  const rules::ReviewedFile* find(std::string_view path) {
    if (const auto* file = lookup(path)) return file;
    for (const std::string_view prefix : {"./", "a/", "b/", "/"}) {
      if (!path.starts_with(prefix)) continue;
      if (const auto* file = lookup(path.substr(prefix.size()))) return file;
    }
    return nullptr;
  }

 private:
  const rules::ReviewedFile* lookup(std::string_view path) {
    // The change set lists its files ordered by path.
    const auto found = std::lower_bound(changes_.files.begin(), changes_.files.end(), path,
                                        [](const repository::FileChange& f, std::string_view p) { return f.path < p; });
    if (found == changes_.files.end() || found->path != path || found->kind == repository::ChangeKind::Deleted)
      return nullptr;
    return &indexed_.try_emplace(&*found, *found).first->second;
  }

  const repository::ChangeSet& changes_;
  std::map<const repository::FileChange*, rules::ReviewedFile> indexed_;
};

/// Where `existing` stands in the reviewed file at `line` or nearest to it
/// (within kFixSearchDistance), covering an added line: the model's line
/// number is a hint, the content decides.
std::optional<int> locateExistingLines(const rules::ReviewedFile& file, int line, const std::vector<std::string>& existing) {
  const int count = static_cast<int>(existing.size());
  const auto matchesAt = [&](int start) {
    if (start < 1 || start - 1 + count > file.lineCount()) return false;
    for (int i = 0; i < count; ++i) {
      if (rules::withoutCr(file.line(start + i)) != existing[static_cast<std::size_t>(i)]) return false;
    }
    return file.firstAddedIn(start, start + count - 1).has_value();
  };
  for (int distance = 0; distance <= kFixSearchDistance; ++distance) {
    if (matchesAt(line - distance)) return line - distance;
    if (distance > 0 && matchesAt(line + distance)) return line + distance;
  }
  return std::nullopt;
}

}  // namespace

ModelAnswer readModelAnswer(std::string_view answer, const repository::ChangeSet& changes, std::string_view ruleSource) {
  const json* list = nullptr;
  json document;
  for (const auto candidate : candidateDocuments(answer)) {
    document = json::parse(candidate, nullptr, false);
    if (!document.is_discarded() && (list = findingsOf(document))) break;
  }
  if (!list) {
    throw review::ReviewError(review::ErrorKind::ProviderFailure,
                              std::string(ruleSource) + " answered without a review in the expected JSON form; run the review again.");
  }

  ModelAnswer result;
  if (document.is_object()) result.summary = oneLine(stringField(document, "summary"), kMaxText);

  std::set<std::tuple<std::string, int, std::string>> seen;
  NamedFiles files(changes);
  for (const auto& entry : *list) {
    if (result.findings.size() == kMaxFindings) {
      ++result.dropped;
      continue;
    }
    const rules::ReviewedFile* file = entry.is_object() ? files.find(stringField(entry, "file")) : nullptr;
    const int start = lineField(entry, "start_line") ? lineField(entry, "start_line") : lineField(entry, "line");
    const int end = std::max(start, lineField(entry, "end_line"));
    // The first added line within the lines the finding names.
    const auto firstAdded = file && start > 0 ? file->firstAddedIn(start, end) : std::nullopt;
    if (!firstAdded) {
      ++result.dropped;
      continue;
    }

    review::Finding finding;
    finding.file = file->path();
    finding.line = *firstAdded;
    finding.severity = severityOf(stringField(entry, "severity"));
    finding.category = categoryOf(entry);
    finding.ruleId = std::string(ruleSource) + "/" + finding.category;
    finding.explanation = oneLine(stringField(entry, "explanation"), kMaxText);
    finding.title = oneLine(stringField(entry, "title"), kMaxTitle);
    if (finding.title.empty()) finding.title = oneLine(finding.explanation, 80);
    if (finding.title.empty()) {
      ++result.dropped;
      continue;
    }
    if (!seen.emplace(finding.file, finding.line, rules::lowerAscii(finding.title)).second) {
      ++result.dropped;
      continue;
    }

    const auto existing = linesField(entry, "existing_lines");
    const auto improved = linesField(entry, "improved_lines");
    if (improved && !improved->empty() && !(existing && *existing == *improved)) {
      finding.suggestedLines = *improved;
      finding.codeLanguage = review::codeLanguageOf(file->path());
    }
    finding.recommendation = oneLine(stringField(entry, "recommendation"), kMaxText);
    if (finding.recommendation.empty()) {
      finding.recommendation = finding.suggestedLines.empty() ? "Review these lines." : "Change the lines as shown below.";
    }
    if (existing && improved && !existing->empty() && !finding.suggestedLines.empty()) {
      if (const auto at = locateExistingLines(*file, start, *existing)) {
        file->attachFix(finding, *at, static_cast<int>(existing->size()), *improved, finding.codeLanguage);
      }
    }
    result.findings.push_back(std::move(finding));
  }
  return result;
}

}  // namespace kestrelwood::providers
