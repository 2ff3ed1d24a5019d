#pragma once
// Path patterns in gitignore syntax, for the repository settings' `ignore`,
// a path instruction's `path` and a custom rule's `paths`:
//   *        any run of characters except '/'
//   ?        one character except '/'
//   [a-z]    one character of a class ([!...] or [^...] negates; [:alpha:]
//            and the other POSIX names; never '/')
//   **       as a whole component: `**/x` at any depth, `x/**` everything
//            inside x, `a/**/b` zero or more folders between; elsewhere as *
//   \c       the character c itself
//   /x       (a '/' at the start or in the middle) anchored at the top of
//            the tree; without one the pattern matches a name at any depth
//   x/       (a trailing '/') folders only
//   !x       (in a list) takes back what an earlier pattern matched
// A pattern that matches a folder matches every file inside it, and, as in
// git, a file inside a matched folder cannot be taken back by a later '!'.
// Matching simulates all positions of the pattern at once: time is linear
// in the path for a given pattern, whatever the stars (no backtracking).
// Pure values; safe to share between threads.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrelwood::settings {

/// A pattern longer than this is refused: paths are not that long.
inline constexpr std::size_t kMaxGlobLength = 1024;

namespace glob_detail {

/// A bracket expression: ranges of code points, maybe negated.
struct CharClass {
  std::vector<std::pair<char32_t, char32_t>> ranges;
  bool negated = false;
  bool contains(char32_t c) const;
};

/// One step of a compiled pattern.
struct Token {
  enum class Kind {
    Literal,  // `ch`
    AnyOne,   // ?
    Class,    // classes[classIndex]
    Star,     // * : stays on itself over any character but '/'
    AnyRun,   // ** : stays on itself over any character
    Optional, // start of `**/`: may jump to `skipTo` without consuming
  };
  Kind kind = Kind::Literal;
  char32_t ch = 0;
  std::size_t classIndex = 0;
  std::size_t skipTo = 0;
};

}  // namespace glob_detail

class PathGlob {
 public:
  /// Compiles `pattern` (no leading '!'). Nullopt, with `problem` set to a
  /// phrase such as `has an unclosed "["`, when it cannot be one.
  static std::optional<PathGlob> compile(std::string_view pattern, std::string& problem);

  /// The pattern as written.
  const std::string& text() const { return text_; }

  /// Whether the file `path` ('/'-separated, relative to the top of the
  /// tree) or one of the folders on its way matches.
  bool matchesFile(std::string_view path) const;

  /// Whether the entry `path` itself matches, being a folder or a file.
  bool matchesEntry(std::string_view path, bool isFolder) const;

 private:
  bool matchesText(const std::u32string& text) const;

  std::string text_;
  bool anchored_ = false;     // holds a '/' before its end: matched against the whole path
  bool foldersOnly_ = false;  // ended with '/'
  std::vector<glob_detail::Token> tokens_;
  std::vector<glob_detail::CharClass> classes_;
};

/// An ordered list of patterns where a later one wins, and `!pattern`
/// takes a match back, as in a .gitignore file.
class GlobList {
 public:
  /// Adds `pattern` (with an optional leading '!'; `\!` is a literal '!').
  /// False, with `problem` set, when it cannot be compiled.
  bool add(std::string_view pattern, std::string& problem);

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  /// The patterns as written, '!' included.
  std::vector<std::string> texts() const;

  /// Whether the list leaves the file `path` matched: the last pattern that
  /// matches a folder on its way, or else the file itself, decides; a
  /// matched folder takes everything inside it.
  bool matches(std::string_view path) const;

 private:
  struct Entry {
    PathGlob glob;
    bool negated = false;
  };
  std::vector<Entry> entries_;
};

}  // namespace kestrelwood::settings
