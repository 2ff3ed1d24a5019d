/*
 * Prints the settings a review of one branch would use, with the place each came from.
 * runConfigCommand parses its arguments, opens the repository, resolves the target, reads the
 * settings files of that version, and hands the parsed settings together with the raw files to
 * describeSettings. The helpers return finished pieces of text rather than printing, so the
 * listing is built whole and written only once nothing has thrown. Usage and repository errors end
 * in one line on `err` and status 2.
 */
#include "service/check/config_command.hpp"

#include <string_view>

#include "service/check/command_line_repository.hpp"
#include "service/core/repository/review_range.hpp"
#include "service/core/repository/settings_files.hpp"
#include "service/core/review_error.hpp"
#include "service/core/settings/review_guidelines.hpp"
#include "service/core/settings/settings_reader.hpp"

namespace kestrelwood::check {
namespace {

// Kept as one string literal because the help branch prints it through data(), which relies on the
// literal's terminating zero.
constexpr std::string_view kUsage =
    "Usage: kestrelwood-review config --repo DIR [--target BRANCH]\n"
    "\n"
    "Prints the repository settings a review of BRANCH would use (default: the\n"
    "checked-out branch, with its working tree), read from the .kestrelwood.yml\n"
    "at the top of the reviewed version, and where each came from: a line of\n"
    "the file, or the default. Also names the review guidelines found in\n"
    "AGENTS.md and REVIEW.md. Exit status 2, with the reason, when the file\n"
    "cannot be read.\n";

std::string origin(int line) {
  return line == 0 ? "default" : std::string(settings::kSettingsFileName) + ", line " + std::to_string(line);
}

/// "key: value (origin)" for a one-line setting.
std::string single(std::string_view key, const std::string& value, int line) {
  return std::string(key) + ": " + value + " (" + origin(line) + ")\n";
}

/// "key (origin):" and then one indented line per entry; "key: none (default)" without any.
std::string listed(std::string_view key, const std::vector<std::string>& entries, int line) {
  if (entries.empty()) return single(key, "none", line);
  std::string text = std::string(key) + " (" + origin(line) + "):\n";
  for (const auto& entry : entries) text += "  " + entry + "\n";
  return text;
}

// Marks a single entry inside a list, where the heading already names the file.
std::string lineNote(int line) { return " (line " + std::to_string(line) + ")"; }

/// A multi-line text, each line indented.
std::string indentedText(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without a newline ends at the end of the text. "a\nb\n" gives two lines, since
    // start then equals the size and the loop stops; an empty line in the middle is kept as two
    // spaces.
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    out += "  " + std::string(text.substr(start, end - start)) + "\n";
    start = end + 1;
  }
  return out;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  // The separator goes in front of an item once there is text before it: "a" and "b" give "a, b",
  // and no items give an empty string.
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// Works from the raw files, because the guidelines are not among the parsed settings. Files with
// other paths are passed over.
std::string guidelinesListing(std::span<const repository::SettingsFile> files) {
  const auto kCapText = std::to_string(repository::kMaxSettingsFileBytes / 1024) + " KiB";
  std::vector<std::string> found;
  for (const auto& file : files) {
    if (file.path == "AGENTS.md") {
      // Size is looked at first, so that a file over the limit is reported as not read instead of
      // being searched. An AGENTS.md without the section is not listed at all.
      if (file.tooLarge) found.push_back("AGENTS.md: not read, larger than " + kCapText);
      else if (settings::reviewGuidelinesSection(file.text)) found.push_back("AGENTS.md: its \"Review guidelines\" section");
    } else if (file.path == "REVIEW.md") {
      // REVIEW.md counts as a whole, so its presence is enough and its text is not searched.
      found.push_back(file.tooLarge ? "REVIEW.md: not read, larger than " + kCapText : "REVIEW.md");
    }
  }
  if (found.empty()) return "review guidelines: none (no \"Review guidelines\" section in AGENTS.md, no REVIEW.md)\n";
  std::string text = "review guidelines:\n";
  for (const auto& source : found) text += "  " + source + "\n";
  return text;
}

}  // namespace

// Each key is printed even when it is unset, in a fixed order, so a reader can tell a default from
// a setting that was overlooked.
std::string describeSettings(const settings::RepositorySettings& settings,
                             std::span<const repository::SettingsFile> files) {
  std::string text;
  text += listed("ignore", settings.ignore.value.texts(), settings.ignore.line);
  text += single("min_severity", std::string(review::severityWord(settings.minSeverity.value)), settings.minSeverity.line);
  text += listed("rules.disable", settings.disabledRules.value, settings.disabledRules.line);
  std::vector<std::string> severities;
  for (const auto& entry : settings.ruleSeverities.value)
    severities.push_back(entry.ruleId + ": " + std::string(review::severityWord(entry.severity)) + lineNote(entry.line));
  text += listed("rules.severity", severities, settings.ruleSeverities.line);
  // A text rather than a list, so it does not go through listed: the empty case uses single, the
  // other puts the indented lines under a heading of the same form.
  if (settings.instructions.value.empty())
    text += single("instructions", "none", settings.instructions.line);
  else
    text += "instructions (" + origin(settings.instructions.line) + "):\n" + indentedText(settings.instructions.value);
  std::vector<std::string> pathInstructions;
  for (const auto& entry : settings.pathInstructions.value)
    pathInstructions.push_back(entry.path.text() + lineNote(entry.line) + ": " + entry.instructions);
  text += listed("path_instructions", pathInstructions, settings.pathInstructions.line);
  std::vector<std::string> customRules;
  for (const auto& rule : settings.customRules.value) {
    auto entry = rule.id + lineNote(rule.line) + ": " + rule.title + "; " +
                 std::string(review::severityWord(rule.severity)) + "; pattern " + rule.pattern;
    // Paths and fix are optional parts of a rule and are added only when present, so a short entry
    // ends with its pattern.
    if (!rule.paths.empty()) entry += "; paths " + joined(rule.paths.texts());
    if (rule.fix) entry += "; fix " + *rule.fix;
    customRules.push_back(std::move(entry));
  }
  text += listed("custom_rules", customRules, settings.customRules.line);
  std::vector<std::string> dismissed;
  // The reason may be empty; the colon is then left out with it.
  for (const auto& entry : settings.dismissed.value)
    dismissed.push_back(entry.fingerprint + lineNote(entry.line) + (entry.reason.empty() ? "" : ": " + entry.reason));
  text += listed("dismissed", dismissed, settings.dismissed.line);
  text += guidelinesListing(files);
  return text;
}

int runConfigCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  // Returns the exit status, so that a caller can print the reason and leave with `return
  // fail(...)`.
  const auto fail = [err](const std::string& sentence) {
    std::fprintf(err, "kestrelwood-review config: %s\n", sentence.c_str());
    return 2;
  };
  std::string repoFolder, target;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      // Help ends the command at once, before the check for --repo, so it works without any other
      // option.
      std::fputs(kUsage.data(), out);
      return 0;
    }
    const auto equals = arg.find('=');
    // For a plain "--repo" equals is npos and the name is the whole argument; "--repo=DIR" is cut
    // at the first '='.
    const auto name = arg.substr(0, equals);
    if (name != "--repo" && name != "--target") return fail("unknown argument \"" + args[i] + "\" (try --help)");
    std::string value;
    if (equals != std::string_view::npos) value = std::string(arg.substr(equals + 1));
    else if (i + 1 < args.size()) value = args[++i];
    // One test covers "--repo=", an empty next argument and an option at the very end, since value
    // stays empty in all three.
    if (value.empty()) return fail(std::string(name) + (name == "--repo" ? " needs a folder" : " needs a branch"));
    (name == "--repo" ? repoFolder : target) = value;
  }
  if (repoFolder.empty()) return fail("--repo is required: the folder of the repository");

  try {
    const auto repo = openCommandLineRepository(repoFolder);
    // An empty target means that --target was not given.
    const auto reviewed = repository::resolveReviewedTarget(repo, target);
    // A null commit asks for the working tree's files, uncommitted edits included; otherwise they
    // come from the target's commit. This has to agree with the wording chosen for `where` below.
    const auto files = repository::readSettingsFiles(repo, reviewed.checkedOut ? nullptr : &reviewed.commit);
    const auto settings = settings::settingsOfReviewedVersion(files);
    const auto where = reviewed.checkedOut ? "its working tree, checked out" : "its last commit";
    std::string text = "Settings for a review of \"" + reviewed.name + "\" (read from " + where + "):\n";
    text += describeSettings(settings, files);
    std::fputs(text.c_str(), out);
    return 0;
  } catch (const review::ReviewError& error) {
    // A folder that is no working tree arrives here as a ReviewError, and its own sentence becomes
    // the reason.
    return fail(error.what());
  }
}

}  // namespace kestrelwood::check
