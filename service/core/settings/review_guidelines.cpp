/*
 * Gathers guideline texts from the settings and from two Markdown files, and joins them into one
 * text of bounded length. buildReviewGuidelines first collects non-empty, masked pieces in a fixed
 * order, then spends the character budget on them in that order, so earlier sources win when room
 * is short. For AGENTS.md, reviewGuidelinesSection picks out a single section by following
 * headings and code fences. Files not read and pieces shortened or left out are reported in notes.
 */
#include "service/core/settings/review_guidelines.hpp"

#include <algorithm>
#include <cctype>

#include "service/core/repository/settings_files.hpp"

namespace kestrelwood::settings {
namespace {

constexpr std::string_view kAgentsFile = "AGENTS.md";
constexpr std::string_view kReviewFile = "REVIEW.md";
/// A piece that would keep less than this of its own text is left out
/// rather than shortened to a stub.
constexpr std::size_t kMinShortenedCharacters = 200;
// Counts as 4 characters against the budget, though it takes 6 bytes in UTF-8.
constexpr std::string_view kShortenedMark = "\n[…]";

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts the bytes that are not UTF-8 continuation bytes, one for each code point of valid text.
std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

/// The byte length of the first `characters` characters of `text`.
std::size_t bytesOfCharacters(std::string_view text, std::size_t characters) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size(); ++at) {
    // Stops at the lead byte of the first character beyond the limit, so a character is never
    // split. For "aé b" and 2 characters the answer is 3, as "é" takes two bytes.
    if (!isContinuationByte(text[at]) && seen++ == characters) break;
  }
  return at;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

/// An ATX heading's level and title, or level 0.
std::pair<int, std::string_view> headingOf(std::string_view line) {
  std::size_t at = 0;
  while (at < 3 && at < line.size() && line[at] == ' ') ++at;
  std::size_t level = 0;
  while (at + level < line.size() && line[at + level] == '#') ++level;
  if (level == 0 || level > 6) return {0, {}};
  const auto rest = line.substr(at + level);
  // The '#' run must be followed by a blank or the end of the line, so "#tag" is no heading. '\r'
  // is accepted because lines are split at '\n' alone.
  if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t' && rest.front() != '\r') return {0, {}};
  auto title = trimmed(rest);
  // A closing run of '#' after a space is not part of the title.
  const auto closing = title.find_last_not_of('#');
  // "Title ##" becomes "Title", but "C#" keeps its '#', as no blank stands before it.
  if (closing != std::string_view::npos && closing + 1 < title.size() && (title[closing] == ' ' || title[closing] == '\t'))
    title = trimmed(title.substr(0, closing));
  return {static_cast<int>(level), title};
}

/// Whether `line` opens or closes a fenced code block (``` or ~~~).
std::string_view fenceOf(std::string_view line) {
  // A line of spaces only makes the search return npos; the min turns that into an empty rest
  // instead of an out-of-range substr.
  const auto text = line.substr(std::min(line.find_first_not_of(' '), line.size()));
  if (line.size() - text.size() > 3 || text.size() < 3 || (text[0] != '`' && text[0] != '~')) return {};
  const auto run = std::min(text.find_first_not_of(text[0]), text.size());
  // Returns the marker run itself, such as "```" for "```cpp", because the caller compares its
  // character and length with those of the open fence.
  return run >= 3 ? text.substr(0, run) : std::string_view{};
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from `b` as `a` has.
  // The casts to unsigned char are needed since std::tolower is undefined for negative values
  // other than EOF.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The whole path must be equal, so "docs/AGENTS.md" is not taken for the one at the top. The
// pointer leads into `files`, and is null when no entry has the name.
const repository::SettingsFile* fileNamed(std::span<const repository::SettingsFile> files, std::string_view name) {
  for (const auto& file : files)
    if (file.path == name) return &file;
  return nullptr;
}

/// One source of guidelines: a heading line, its masked text, and how the
/// note names it.
struct Piece {
  std::string heading;
  std::string body;
  std::string name;
};

std::string joinedNames(const std::vector<std::string>& names) {
  // Two names give "a and b", three give "a, b and c".
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i)
    out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return out;
}

}  // namespace

// The result is a view into `markdown`, which must outlive it. Only the first heading with this
// title counts.
std::optional<std::string_view> reviewGuidelinesSection(std::string_view markdown) {
  std::string_view fence;
  int level = 0;
  std::size_t bodyStart = 0;
  for (std::size_t start = 0; start < markdown.size();) {
    auto end = markdown.find('\n', start);
    if (end == std::string_view::npos) end = markdown.size();
    const auto line = markdown.substr(start, end - start);
    if (const auto marker = fenceOf(line); !marker.empty()) {
      // While a fence is open, headings are ignored, so a "# comment" in a shell example cannot
      // end the section. A "```" line inside a "~~~~" block does not close it.
      if (fence.empty()) fence = marker;
      else if (marker[0] == fence[0] && marker.size() >= fence.size()) fence = {};
    } else if (fence.empty()) {
      const auto [headingLevel, title] = headingOf(line);
      // A heading of the same or a higher rank ends the section: under "## Review guidelines",
      // "### Style" belongs to it and "## Build" does not.
      if (headingLevel > 0 && level > 0 && headingLevel <= level) return markdown.substr(bodyStart, start - bodyStart);
      if (headingLevel > 0 && level == 0 && equalsIgnoringCase(title, "review guidelines")) {
        level = headingLevel;
        // When the heading is the last line and has no line break, end + 1 lies past the text and
        // substr would throw.
        bodyStart = std::min(end + 1, markdown.size());
      }
    }
    start = end + 1;
  }
  // No such heading gives nullopt, while a heading with nothing under it gives an empty view.
  if (level == 0) return std::nullopt;
  return markdown.substr(bodyStart);
}

ReviewGuidelines buildReviewGuidelines(const RepositorySettings& settings, std::span<const std::string> reviewedPaths,
                                       std::span<const repository::SettingsFile> files,
                                       const rules::KnownSecrets& secrets) {
  ReviewGuidelines result;
  std::vector<Piece> pieces;
  const auto add = [&](std::string heading, std::string_view body, std::string name) {
    const auto text = trimmed(body);
    // Masking comes before any cutting: a secret cut in two would no longer be equal to the known
    // value and would escape the mask.
    if (!text.empty()) pieces.push_back({std::move(heading), secrets.mask(text), std::move(name)});
  };
  const std::string settingsFile(kSettingsFileName);

  add("Instructions of the repository (" + settingsFile + "):", settings.instructions.value, "the instructions");
  for (const auto& instruction : settings.pathInstructions.value) {
    // One reviewed file is enough to bring the instruction in, and it is added once however many
    // match.
    const auto applies = std::any_of(reviewedPaths.begin(), reviewedPaths.end(),
                                     [&](const std::string& path) { return instruction.path.matchesFile(path); });
    if (!applies) continue;
    const auto& glob = instruction.path.text();
    add("For the files matching " + glob + " (" + settingsFile + "):", instruction.instructions,
        "the path instructions for \"" + glob + "\"");
  }
  for (const auto name : {kAgentsFile, kReviewFile}) {
    const auto* file = fileNamed(files, name);
    if (!file) continue;
    if (file->tooLarge) {
      result.notes.push_back("The review guidelines of " + file->path + " were not read: the file is larger than " +
                             std::to_string(repository::kMaxSettingsFileBytes / 1024) + " KiB.");
      continue;
    }
    // AGENTS.md contributes just its review section, whereas REVIEW.md is taken whole.
    if (name == kAgentsFile) {
      if (const auto section = reviewGuidelinesSection(file->text))
        add("Review guidelines (" + file->path + "):", *section, "the review guidelines of " + file->path);
    } else {
      add("Review guidelines (" + file->path + "):", file->text, file->path);
    }
  }

  std::vector<std::string> shortened, leftOut;
  // Counted in characters, separators and headings included, and never above
  // kMaxGuidelineCharacters, so the subtraction for `room` cannot wrap around.
  std::size_t used = 0;
  for (const auto& piece : pieces) {
    const std::string separator = result.text.empty() ? "" : "\n\n";
    const auto whole = separator + piece.heading + "\n" + piece.body;
    const auto size = characterCount(whole);
    if (used + size <= kMaxGuidelineCharacters) {
      result.text += whole;
      used += size;
      continue;
    }
    const auto framing = characterCount(separator + piece.heading + "\n") + characterCount(kShortenedMark);
    const auto room = kMaxGuidelineCharacters - used;
    // With 7,500 characters used and a framing of 60, the room of 500 leaves 440 for the body.
    // With 7,800 used, the room of 200 is below 260 and the piece is left out; the loop goes on,
    // as a shorter later piece may still fit.
    if (room < framing + kMinShortenedCharacters) {
      leftOut.push_back(piece.name);
      continue;
    }
    // Cut at the last line break that fits, or mid-line when a single line
    // is longer than the room left.
    auto kept = std::string_view(piece.body).substr(0, bytesOfCharacters(piece.body, room - framing));
    if (const auto lineEnd = kept.rfind('\n'); lineEnd != std::string_view::npos && lineEnd > 0) kept = kept.substr(0, lineEnd);
    const auto cut = separator + piece.heading + "\n" + std::string(kept) + std::string(kShortenedMark);
    result.text += cut;
    used += characterCount(cut);
    shortened.push_back(piece.name);
  }
  if (!shortened.empty() || !leftOut.empty()) {
    // The sentence spells the number out, so changing the bound breaks the build until the text is
    // changed too.
    static_assert(kMaxGuidelineCharacters == 8'000, "the sentence names the bound");
    std::string sentence = "The repository's review guidelines were cut to 8,000 characters:";
    if (!shortened.empty()) sentence += " " + joinedNames(shortened) + " shortened";
    if (!shortened.empty() && !leftOut.empty()) sentence += ";";
    if (!leftOut.empty()) sentence += " " + joinedNames(leftOut) + " left out";
    result.notes.push_back(sentence + ".");
  }
  return result;
}

}  // namespace kestrelwood::settings
