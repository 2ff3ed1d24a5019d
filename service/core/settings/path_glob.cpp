/*
 * Compiles a gitignore-style pattern into a flat list of tokens and runs it as a state machine
 * over code points. PathGlob::compile decodes the text and builds the tokens; matchesText then
 * keeps the set of token indexes that are active after each character, where the index one past
 * the last token means a full match. matchesEntry picks the whole path or just its last component,
 * and matchesFile and GlobList::matches call it for each parent folder before the file itself.
 * GlobList adds order and negation on top.
 */
#include "service/core/settings/path_glob.hpp"

#include <array>
#include <utility>

namespace kestrelwood::settings {
namespace {

using glob_detail::CharClass;
using glob_detail::Token;
using Kind = glob_detail::Token::Kind;

/// UTF-8 to code points; a byte that starts no valid sequence stands for
/// itself (as U+DC00 + byte, which no valid text yields), so any path matches
/// byte for byte.
std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length, 0 for a byte that cannot lead. C3 A9 has
    // length 2: 3 from the lead, shifted by 6 and joined with 0x29, gives U+00E9.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    bool valid = length > 0 && i + length <= text.size();
    char32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next >> 6) == 0x2;
      code = (code << 6) | (next & 0x3F);
    }
    if (valid) {
      out += code;
      i += length;
    } else {
      // Only the lead byte is consumed, so decoding resumes at the very next byte. A lone C3 at
      // the end of the text becomes U+DCC3.
      out += static_cast<char32_t>(0xDC00 + lead);
      ++i;
    }
  }
  return out;
}

// The bounds are read two characters at a time as first and last of a range: "azAZ" means a to z
// and A to Z. A string of odd length would lose its last character.
constexpr std::array<std::pair<std::u32string_view, std::u32string_view>, 8> kPosixClasses = {{
    {U"alpha", U"azAZ"},
    {U"digit", U"09"},
    {U"alnum", U"azAZ09"},
    {U"upper", U"AZ"},
    {U"lower", U"az"},
    {U"xdigit", U"09afAF"},
    {U"space", U"  \t\r\n\n\v\v\f\f"},
    {U"punct", U"!/:@[`{~"},
}};

/// Reads a bracket expression starting after its '['; answers the position
/// after its ']', or npos when it is not closed or names no known class.
std::size_t readClass(const std::u32string& pattern, std::size_t at, CharClass& out, std::string& problem) {
  if (at < pattern.size() && (pattern[at] == U'!' || pattern[at] == U'^')) {
    out.negated = true;
    ++at;
  }
  bool first = true;
  while (at < pattern.size()) {
    char32_t c = pattern[at];
    // A ']' in first place, also right after '!' or '^', is an ordinary member: `[]a]` holds ']'
    // and 'a'.
    if (c == U']' && !first) return at + 1;
    first = false;
    if (c == U'[' && at + 1 < pattern.size() && pattern[at + 1] == U':') {
      const auto end = pattern.find(U":]", at + 2);
      if (end == std::u32string::npos) break;
      const auto name = std::u32string_view(pattern).substr(at + 2, end - at - 2);
      bool known = false;
      for (const auto& [className, bounds] : kPosixClasses) {
        if (className != name) continue;
        known = true;
        for (std::size_t k = 0; k + 1 < bounds.size(); k += 2) out.ranges.emplace_back(bounds[k], bounds[k + 1]);
      }
      if (!known) {
        problem = "names an unknown character class";
        return std::u32string::npos;
      }
      at = end + 2;
      continue;
    }
    if (c == U'\\' && at + 1 < pattern.size()) c = pattern[++at];
    ++at;
    char32_t last = c;
    // A '-' makes a range only when something other than the closing ']' follows; in `[a-]` it is
    // a plain member.
    if (at + 1 < pattern.size() && pattern[at] == U'-' && pattern[at + 1] != U']') {
      last = pattern[at + 1];
      // Steps onto the backslash, so that `last` is the escaped character and the `at += 2` below
      // still lands just after it.
      if (last == U'\\' && at + 2 < pattern.size()) last = pattern[++at + 1];
      at += 2;
    }
    // A range written backwards, such as z-a, is kept as it is and contains no character.
    out.ranges.emplace_back(c, last);
  }
  problem = "has an unclosed \"[\"";
  return std::u32string::npos;
}

/// The positions of a pattern active at one point of the text.
class ActiveSet {
 public:
  // `positions` must be one more than the number of tokens, to leave a slot for the position after
  // the last one.
  explicit ActiveSet(std::size_t positions) : seen_(positions, 0) {}

  /// Adds `index` and what it reaches without consuming a character.
  void reach(const std::vector<Token>& tokens, std::size_t index, std::vector<std::size_t>& pending) {
    // `pending` is the caller's scratch stack: its old content is dropped here, and passing it in
    // lets its storage be reused between calls.
    pending.assign(1, index);
    while (!pending.empty()) {
      const auto at = pending.back();
      pending.pop_back();
      // A position enters the set at most once however many ways lead to it, which bounds the work
      // per character by the pattern's length.
      if (seen_[at]) continue;
      seen_[at] = 1;
      active_.push_back(at);
      if (at == tokens.size()) continue;
      const auto kind = tokens[at].kind;
      // These kinds may match nothing, so the token after them is active as well.
      if (kind == Kind::Star || kind == Kind::AnyRun || kind == Kind::Optional) pending.push_back(at + 1);
      if (kind == Kind::Optional) pending.push_back(tokens[at].skipTo);
    }
  }
  // Resets only the flags that were set, which is cheaper than wiping the whole vector for every
  // character.
  void clear() {
    for (const auto at : active_) seen_[at] = 0;
    active_.clear();
  }
  bool has(std::size_t index) const { return seen_[index] != 0; }
  bool empty() const { return active_.empty(); }
  const std::vector<std::size_t>& positions() const { return active_; }

 private:
  std::vector<char> seen_;
  std::vector<std::size_t> active_;
};

}  // namespace

bool glob_detail::CharClass::contains(char32_t c) const {
  bool inside = false;
  for (const auto& [first, last] : ranges) inside = inside || (c >= first && c <= last);
  // Without ranges nothing is inside, so a negated class would then accept every character.
  return inside != negated;
}

std::optional<PathGlob> PathGlob::compile(std::string_view pattern, std::string& problem) {
  if (pattern.empty()) {
    problem = "is empty";
    return std::nullopt;
  }
  if (pattern.size() > kMaxGlobLength) {
    problem = "is longer than " + std::to_string(kMaxGlobLength) + " characters";
    return std::nullopt;
  }
  PathGlob glob;
  glob.text_ = std::string(pattern);
  auto body = decode(pattern);
  // The size test keeps a lone "/" from being emptied here; it is refused below as matching
  // nothing.
  if (body.size() > 1 && body.back() == U'/') {
    // A trailing "\/" would be odd but is still a trailing '/'.
    glob.foldersOnly_ = true;
    body.pop_back();
  }
  // Must come after the trailing '/' is dropped and before the leading one is: `build/` stays a
  // bare name found at any depth, while `/build` is tied to the top.
  glob.anchored_ = body.find(U'/') != std::u32string::npos;
  if (!body.empty() && body.front() == U'/') body.erase(0, 1);
  if (body.empty()) {
    problem = "matches nothing";
    return std::nullopt;
  }

  auto& tokens = glob.tokens_;
  for (std::size_t i = 0; i < body.size();) {
    const char32_t c = body[i];
    if (c == U'\\') {
      if (i + 1 == body.size()) {
        problem = "ends with a lone \"\\\"";
        return std::nullopt;
      }
      tokens.push_back({.kind = Kind::Literal, .ch = body[i + 1]});
      i += 2;
    } else if (c == U'*') {
      std::size_t end = i;
      while (end < body.size() && body[end] == U'*') ++end;
      // `**` is special only between slashes or the ends of the pattern. In `a**b` the run of
      // stars collapses into a single Star, which does not cross '/'.
      const bool wholeComponent = (i == 0 || body[i - 1] == U'/') && (end == body.size() || body[end] == U'/');
      if (end - i >= 2 && wholeComponent && end < body.size()) {
        // `**/`: zero or more whole folders.
        const auto start = tokens.size();
        tokens.push_back({.kind = Kind::Optional, .skipTo = start + 3});
        tokens.push_back({.kind = Kind::AnyRun});
        tokens.push_back({.kind = Kind::Literal, .ch = U'/'});
        i = end + 1;
      } else {
        tokens.push_back({.kind = end - i >= 2 && wholeComponent ? Kind::AnyRun : Kind::Star});
        i = end;
      }
    } else if (c == U'?') {
      tokens.push_back({.kind = Kind::AnyOne});
      ++i;
    } else if (c == U'[') {
      CharClass charClass;
      const auto next = readClass(body, i + 1, charClass, problem);
      if (next == std::u32string::npos) return std::nullopt;
      // The index is taken before the push_back below, so it is the slot the class is about to
      // fill.
      tokens.push_back({.kind = Kind::Class, .classIndex = glob.classes_.size()});
      glob.classes_.push_back(std::move(charClass));
      i = next;
    } else {
      tokens.push_back({.kind = Kind::Literal, .ch = c});
      ++i;
    }
  }
  return glob;
}

// `*.c` is Star, '.', 'c' with 3 as the end. On "a.c" the active set starts as {0,1}, stays {0,1}
// after 'a', grows to {0,1,2} after '.' and is {0,1,3} after 'c', which holds the end, so the text
// matches.
bool PathGlob::matchesText(const std::u32string& text) const {
  const std::size_t end = tokens_.size();
  ActiveSet current(end + 1), next(end + 1);
  std::vector<std::size_t> pending;
  current.reach(tokens_, 0, pending);
  for (const char32_t c : text) {
    next.clear();
    for (const auto at : current.positions()) {
      // The pattern is already used up here but a character remains, so this way dies: `a` does
      // not match "ab".
      if (at == end) continue;
      const auto& token = tokens_[at];
      bool advance = false;
      switch (token.kind) {
        case Kind::Literal: advance = c == token.ch; break;
        case Kind::AnyOne: advance = c != U'/'; break;
        case Kind::Class: advance = c != U'/' && classes_[token.classIndex].contains(c); break;
        case Kind::Star:
          if (c != U'/') next.reach(tokens_, at, pending);
          break;
        case Kind::AnyRun: next.reach(tokens_, at, pending); break;
        case Kind::Optional: break;
      }
      if (advance) next.reach(tokens_, at + 1, pending);
    }
    // With no active position left, no later character can bring the match back.
    if (next.empty()) return false;
    std::swap(current, next);
  }
  return current.has(end);
}

bool PathGlob::matchesEntry(std::string_view path, bool isFolder) const {
  if (foldersOnly_ && !isFolder) return false;
  // An unanchored pattern sees only the last component: for "src/a.c", `*.c` is tried on "a.c".
  // Names higher up are covered by the callers, which pass in each parent folder.
  if (!anchored_) {
    const auto slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  }
  return matchesText(decode(path));
}

// For "a/b/c" this tries the folders "a" and "a/b", then the file "a/b/c". That is how `build/`,
// which refuses files, still matches "build/x".
bool PathGlob::matchesFile(std::string_view path) const {
  for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
    if (matchesEntry(path.substr(0, slash), true)) return true;
  return matchesEntry(path, false);
}

bool GlobList::add(std::string_view pattern, std::string& problem) {
  const bool negated = pattern.starts_with('!');
  // Only one '!' is taken off; a second one is a literal character. A pattern that fails to
  // compile leaves the list unchanged.
  if (negated) pattern.remove_prefix(1);
  auto glob = PathGlob::compile(pattern, problem);
  if (!glob) return false;
  entries_.push_back({std::move(*glob), negated});
  return true;
}

std::vector<std::string> GlobList::texts() const {
  std::vector<std::string> texts;
  for (const auto& entry : entries_) texts.push_back((entry.negated ? "!" : "") + entry.glob.text());
  return texts;
}

bool GlobList::matches(std::string_view path) const {
  const auto decide = [&](std::string_view entry, bool isFolder) {
    // Stays empty when no pattern matches this entry. With `*.log` then `!keep.log`, the entry
    // "keep.log" is set to true and then to false.
    std::optional<bool> matched;
    for (const auto& pattern : entries_)
      if (pattern.glob.matchesEntry(entry, isFolder)) matched = !pattern.negated;
    return matched;
  };
  // Stops at the first folder left matched, so with `build/` then `!build/a.txt` the file
  // "build/a.txt" is still matched. A folder that is taken back or not mentioned only passes the
  // question on to the next level.
  for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
    if (decide(path.substr(0, slash), true).value_or(false)) return true;
  return decide(path, false).value_or(false);
}

}  // namespace kestrelwood::settings
