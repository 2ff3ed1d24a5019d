#include "service/core/rules/masking.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "service/core/parallel_work.hpp"
#include "service/core/rules/line_text.hpp"
#include "service/core/rules/secret_scanner.hpp"

namespace kestrelwood::rules {
namespace {

constexpr std::string_view kEllipsis = "…";

/// Characters that may stay visible: nothing that the page's markdown reads.
bool isPlainShownChar(char c) { return isAsciiAlnum(c) || c == '_' || c == '-' || c == '.' || c == '/' || c == '+'; }

/// Masks the secrets found on one line, adding their values to `found`;
/// `inKeyBlock` carries a private-key block across lines.
std::string maskLine(std::string_view line, bool& inKeyBlock, KnownSecrets& found) {
  std::string out;
  std::size_t from = 0;
  if (inKeyBlock) {
    const auto end = findPrivateKeyEnd(line);
    if (end == std::string_view::npos) return std::string(kEllipsis);
    inKeyBlock = false;
    if (end > 0) out = std::string(kEllipsis);
    from = end;
  }
  const auto rest = line.substr(from);
  std::size_t copied = 0;
  for (const auto& match : findSecrets(rest, SecretScan::Masking)) {
    const auto value = rest.substr(match.begin, match.end - match.begin);
    out.append(rest.substr(copied, match.begin - copied));
    if (!value.empty()) out += maskSecretValue(value);
    found.add(value);
    copied = match.end;
    if (match.continuesOnNextLines) inKeyBlock = true;
  }
  out.append(rest.substr(copied));
  return out;
}

/// Masks, line by line, the secrets findSecrets finds where it finds them.
std::string maskWhereFound(std::string_view text, KnownSecrets& found) {
  std::string out;
  out.reserve(text.size());
  bool inKeyBlock = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    out += maskLine(text.substr(start, end - start), inKeyBlock, found);
    if (last) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string maskSecretValue(std::string_view value) {
  constexpr std::size_t kShownWhenLongerThan = 15;
  constexpr std::size_t kMaxShown = 4;
  std::string shown;
  if (value.size() > kShownWhenLongerThan)
    for (std::size_t i = 0; i < kMaxShown && isPlainShownChar(value[i]); ++i) shown += value[i];
  return shown + std::string(kEllipsis);
}

std::string maskSecrets(std::string_view text) {
  // A secret found once is masked wherever else it stands in the text too.
  KnownSecrets found;
  const auto masked = maskWhereFound(text, found);
  return found.maskOccurrences(masked);
}

void KnownSecrets::add(std::string_view value) {
  // Values sharing a prefix are all compared where it occurs; a bound on
  // them keeps masking linear whatever the input holds.
  constexpr std::size_t kMaxPerPrefix = 64;
  if (value.size() < kMinLength) return;
  auto& values = byPrefix_[std::string(value.substr(0, kMinLength))];
  if (values.size() < kMaxPerPrefix && std::find(values.begin(), values.end(), value) == values.end())
    values.emplace_back(value);
}

void KnownSecrets::addAll(const KnownSecrets& other) {
  for (const auto& [prefix, values] : other.byPrefix_) {
    for (const auto& value : values) add(value);
  }
}

std::string KnownSecrets::mask(std::string_view text) const {
  KnownSecrets found;
  const auto masked = found.maskOccurrences(maskWhereFound(text, found));
  return maskOccurrences(masked);
}

std::string KnownSecrets::maskOccurrences(std::string_view text) const {
  if (byPrefix_.empty() || text.size() < kMinLength) return std::string(text);
  std::string out;
  std::size_t copied = 0;
  std::string prefix;
  for (std::size_t i = 0; i + kMinLength <= text.size();) {
    prefix.assign(text.substr(i, kMinLength));
    const auto found = byPrefix_.find(prefix);
    const std::string* match = nullptr;
    if (found != byPrefix_.end())
      for (const auto& value : found->second)
        if (text.substr(i).starts_with(value) && (!match || value.size() > match->size())) match = &value;
    if (!match) {
      ++i;
      continue;
    }
    out.append(text.substr(copied, i - copied)).append(maskSecretValue(*match));
    i += match->size();
    copied = i;
  }
  out.append(text.substr(copied));
  return out;
}

KnownSecrets secretsInChange(const repository::ChangeSet& changes) {
  // The files are scanned in parallel, each into its own list; the values
  // are then added in file and line order, as one pass over the change
  // would add them.
  std::vector<std::vector<std::string_view>> found(changes.files.size());
  forEachIndex(changes.files.size(), [&](std::size_t i) {
    for (const auto& hunk : changes.files[i].hunks)
      for (const auto& line : hunk.lines)
        for (const auto& match : findSecrets(line.text(), SecretScan::Masking))
          found[i].push_back(line.text().substr(match.begin, match.end - match.begin));
  });
  KnownSecrets secrets;
  for (const auto& values : found)
    for (const auto value : values) secrets.add(value);
  return secrets;
}

}  // namespace kestrelwood::rules
