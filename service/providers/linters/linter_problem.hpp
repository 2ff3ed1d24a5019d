#pragma once
// One problem as a linter reported it, read from the tool's machine output
// by its parser, and how it becomes a finding of the offline reviewer.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/core/review/finding.hpp"
#include "service/core/rules/line_text.hpp"
#include "service/core/rules/masking.hpp"

namespace kestrelwood::providers {

struct LinterProblem {
  std::string file;    // as the tool printed it, a leading "./" removed
  int line = 0;        // 1-based; 0 when the tool named no line
  std::string ruleId;  // the tool's own id: "SC2086", "trailing-spaces", "memleak", "no-changed-when"
  review::Severity severity = review::Severity::Low;
  std::string message;         // the tool's own words, possibly quoting the file
  std::string recommendation;  // where the tool documents the rule, as a sentence
};

/// The finding for `problem` found by `tool` ("shellcheck", ...): category
/// "<tool>:<rule id>", the message (masked by `secrets`) as explanation and
/// its first sentence as title, no fix.
review::Finding findingOf(std::string_view tool, const LinterProblem& problem, const rules::KnownSecrets& secrets);

/// The first sentence of `message` as a title: up to the first ". " (or
/// the end), no final period, first letter upper-cased, line breaks as
/// spaces, at most about 120 bytes (cut at a character boundary, "…" added).
std::string titleOf(std::string_view message);

/// `path` without leading "./" (the linters are given "./<path>", so that
/// no path reads as an option, and some echo it back that way).
std::string reportedPath(std::string_view path);

/// Whether `output` holds nothing but spaces and line breaks: a linter
/// that found nothing may print nothing at all.
bool isBlankOutput(std::string_view output);

/// Output read one line at a time: each line that is not blank goes through
/// `parseLine` (returning an optional LinterProblem); nullopt as soon as one
/// cannot be read, so garbage never passes for a clean run.
template <typename ParseLine>
std::optional<std::vector<LinterProblem>> parseEachLine(std::string_view output, ParseLine parseLine) {
  std::vector<LinterProblem> problems;
  for (const auto rawLine : rules::splitLines(output)) {
    const auto line = rules::withoutCr(rawLine);
    if (isBlankOutput(line)) continue;
    auto problem = parseLine(line);
    if (!problem) return std::nullopt;
    problems.push_back(std::move(*problem));
  }
  return problems;
}

/// A positive line or column number from decimal digits, or nullopt when
/// `digits` is empty, holds anything else, or is absurdly large.
std::optional<int> parseNumber(std::string_view digits);

/// "<file>:<line>:<column>:<rest>" split at the first ":<digits>:<digits>:"
/// that follows a non-empty file (a file name holding such a run is split
/// too early, and then matches no changed file). Linear in the text.
struct LocatedText {
  std::string_view file;
  int line = 0;
  int column = 0;
  std::string_view rest;
};
std::optional<LocatedText> splitLocation(std::string_view text);

}  // namespace kestrelwood::providers
