#include "service/check/dismissed_command.hpp"

#include <string_view>

#include "service/check/command_line_repository.hpp"
#include "service/core/dismissals/dismissal_store.hpp"
#include "service/core/repository/git_repository.hpp"
#include "service/core/repository/settings_files.hpp"
#include "service/core/review_error.hpp"
#include "service/core/settings/settings_reader.hpp"

namespace kestrelwood::check {
namespace {

constexpr std::string_view kUsage =
    "Usage: kestrelwood-review dismissed --repo DIR\n"
    "\n"
    "Lists the findings that reviews of the repository leave out: those\n"
    "dismissed from the Kestrelwood window, kept in the repository's git folder\n"
    "for this clone only, and those in the \"dismissed\" list of the working\n"
    "tree's .kestrelwood.yml, shared with everyone through the branch. Each line\n"
    "gives the fingerprint, the rule, the file, when it was dismissed and why.\n"
    "Exit status 2, with the reason, when a file cannot be read.\n";

std::string orDash(const std::string& text) { return text.empty() ? "-" : text; }

std::string reasonText(const std::string& reason) { return reason.empty() ? "(no reason given)" : reason; }

std::string cloneListing(const dismissals::DismissalStore& store) {
  const auto entries = store.read();
  std::string text = "Dismissed in this clone (" + store.path() + "):\n";
  if (entries.empty()) return text + "  none\n";
  for (const auto& d : entries) {
    text += "  " + d.fingerprint + "  " + orDash(d.rule) + "  " + orDash(d.file) + "  " + orDash(d.dismissedAt) +
            "  " + reasonText(d.reason) + "\n";
  }
  return text;
}

std::string sharedListing(const settings::RepositorySettings& settings) {
  std::string text = "Dismissed in " + std::string(settings::kSettingsFileName) + " (shared through the branch):\n";
  if (settings.dismissed.value.empty()) return text + "  none\n";
  for (const auto& d : settings.dismissed.value)
    text += "  " + d.fingerprint + "  line " + std::to_string(d.line) + "  " + reasonText(d.reason) + "\n";
  return text;
}

}  // namespace

int runDismissedCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const auto fail = [err](const std::string& sentence) {
    std::fprintf(err, "kestrelwood-review dismissed: %s\n", sentence.c_str());
    return 2;
  };
  std::string repoFolder;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage.data(), out);
      return 0;
    }
    const auto equals = arg.find('=');
    if (arg.substr(0, equals) != "--repo") return fail("unknown argument \"" + args[i] + "\" (try --help)");
    if (equals != std::string_view::npos) repoFolder = std::string(arg.substr(equals + 1));
    else if (i + 1 < args.size()) repoFolder = args[++i];
    if (repoFolder.empty()) return fail("--repo needs a folder");
  }
  if (repoFolder.empty()) return fail("--repo is required: the folder of the repository");

  try {
    const auto repo = openCommandLineRepository(repoFolder);
    const auto settings = settings::settingsOfReviewedVersion(repository::readSettingsFiles(repo, nullptr));
    const std::string text = cloneListing(dismissals::DismissalStore(repo)) + sharedListing(settings);
    std::fputs(text.c_str(), out);
    return 0;
  } catch (const review::ReviewError& error) {
    return fail(error.what());
  } catch (const dismissals::DismissalFileError& error) {
    return fail(error.what());
  }
}

}  // namespace kestrelwood::check
