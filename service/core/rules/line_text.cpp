#include "service/core/rules/line_text.hpp"

namespace kestrelwood::rules {

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = toLowerAscii(c);
  return out;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool isWholeWordAt(std::string_view text, std::size_t pos, std::size_t length) {
  if (pos > 0 && isWordChar(text[pos - 1])) return false;
  const auto end = pos + length;
  return end >= text.size() || !isWordChar(text[end]);
}

std::vector<std::size_t> findWholeWords(std::string_view text, std::string_view word) {
  std::vector<std::size_t> found;
  if (word.empty()) return found;
  for (auto pos = text.find(word); pos != std::string_view::npos; pos = text.find(word, pos + 1))
    if (isWholeWordAt(text, pos, word.size())) found.push_back(pos);
  return found;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  if (from.empty()) return std::string(text);
  std::size_t start = 0;
  for (auto pos = text.find(from); pos != std::string_view::npos; pos = text.find(from, start)) {
    out.append(text.substr(start, pos - start)).append(to);
    start = pos + from.size();
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace kestrelwood::rules
