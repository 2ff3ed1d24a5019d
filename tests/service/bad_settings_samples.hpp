#pragma once
// A .kestrelwood.yml of each kind of mistake and the sentence a review is
// refused with: the page shows it after "Invalid Request: ", a pipeline's
// check prints it on standard error. Used by the tests that review whole
// repositories.
#include <string>
#include <vector>

namespace kestrelwood::testing {

struct BadSettings {
  std::string name;
  std::string text;
  std::string sentence;
};

inline const std::vector<BadSettings>& badSettingsSamples() {
  static const std::vector<BadSettings> samples = {
      {"not YAML", "ignore:\n  - docs/\nmin_severity: [high\n",
       ".kestrelwood.yml, line 4: this is not valid YAML (end of sequence flow not found)."},
      {"unknown key", "ignore:\n  - docs/\nmin_severty: low\n",
       ".kestrelwood.yml, line 3: \"min_severty\" is not a setting; the settings are ignore, min_severity, rules, "
       "instructions, path_instructions, custom_rules and dismissed."},
      {"wrong type", "min_severity: [high]\n",
       ".kestrelwood.yml, line 1: \"min_severity\" must be one of low, medium, high."},
      {"pattern RE2 refuses", "custom_rules:\n  - id: twice\n    title: A word twice\n    pattern: '(\\w+) \\1'\n",
       ".kestrelwood.yml, line 4: the pattern of the custom rule \"twice\" is not a regular expression RE2 accepts "
       "(invalid escape sequence: \\1)."},
  };
  return samples;
}

}  // namespace kestrelwood::testing
