#include "service/core/rules/hcl_blocks.hpp"

#include <optional>
#include <string>

#include "service/core/rules/line_text.hpp"

namespace kestrelwood::rules {
namespace {

bool isIdentifierStart(char c) { return isAsciiUpper(c) || isAsciiLower(c) || c == '_'; }
bool isIdentifierChar(char c) { return isWordChar(c) || c == '-'; }

/// What a line starts with: `name = value` (or `"name" = value`, `name:
/// value` in an object), or a block header `type "label" label {`.
struct Statement {
  enum class Kind { None, Attribute, BlockHeader } kind = Kind::None;
  std::string_view name;
  std::vector<std::string_view> labels;
  std::size_t next = 0;  // after '=' or ':' for an attribute; the '{' of a header
};

/// Reads a quoted word or an identifier at `i` and moves `i` past it;
/// nullopt (with `i` unchanged) when there is none.
std::optional<std::string_view> readName(std::string_view text, std::size_t& i, bool& quoted) {
  quoted = i < text.size() && text[i] == '"';
  if (quoted) {
    const auto close = text.find('"', i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const auto name = text.substr(i + 1, close - i - 1);
    i = close + 1;
    return name;
  }
  if (i >= text.size() || !isIdentifierStart(text[i])) return std::nullopt;
  const auto begin = i;
  while (i < text.size() && isIdentifierChar(text[i])) ++i;
  return text.substr(begin, i - begin);
}

std::size_t skipBlanks(std::string_view text, std::size_t i) {
  while (i < text.size() && isBlank(text[i])) ++i;
  return i;
}

Statement readStatement(std::string_view text, std::size_t i) {
  Statement statement;
  bool quoted = false;
  const auto name = readName(text, i, quoted);
  if (!name) return statement;
  statement.name = *name;
  i = skipBlanks(text, i);
  if (i < text.size() && (text[i] == '=' || text[i] == ':')) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (next == '=' || (text[i] == ':' && next == ':')) return statement;
    statement.kind = Statement::Kind::Attribute;
    statement.next = i + 1;
    return statement;
  }
  if (quoted) return statement;
  while (i < text.size() && text[i] != '{') {
    bool labelQuoted = false;
    const auto label = readName(text, i, labelQuoted);
    if (!label) return {};
    statement.labels.push_back(*label);
    i = skipBlanks(text, i);
  }
  if (i >= text.size()) return {};
  statement.kind = Statement::Kind::BlockHeader;
  statement.next = i;
  return statement;
}

/// A heredoc opener at `i` ("<<EOF" or "<<-EOF" closing the line's code);
/// its end marker, or empty.
std::string_view heredocMarker(std::string_view text, std::size_t i) {
  if (!text.substr(i).starts_with("<<")) return {};
  i += 2;
  if (i < text.size() && text[i] == '-') ++i;
  const auto begin = i;
  while (i < text.size() && isIdentifierChar(text[i])) ++i;
  if (i == begin || !trimmed(text.substr(i)).empty()) return {};
  return text.substr(begin, i - begin);
}

/// A JSON key that starts a heredoc line: `"Key":`.
std::string_view jsonKeyAtStart(std::string_view text) {
  auto i = skipBlanks(text, 0);
  bool quoted = false;
  const auto name = readName(text, i, quoted);
  if (!name || !quoted) return {};
  i = skipBlanks(text, i);
  return i < text.size() && text[i] == ':' ? *name : std::string_view{};
}

class HclReader {
 public:
  explicit HclReader(HclDocument& document) : doc_(document) {}

  void readLine(std::string_view raw, int number) {
    const auto text = withoutCr(raw);
    HclLine info;
    info.block = innermostBlock();
    if (!heredocEnd_.empty()) {
      readHeredocLine(text, info);
      doc_.lines.push_back(info);
      return;
    }
    info.key = topIsBracket() ? open_.back().key : std::string_view{};

    std::size_t from = 0;
    Statement statement;
    std::size_t namedBrace = std::string_view::npos;
    if (!inBlockComment_ && !topIsBracket()) {
      const auto start = skipBlanks(text, 0);
      statement = readStatement(text, start);
      if (statement.kind == Statement::Kind::BlockHeader) {
        namedBrace = statement.next;
        from = statement.next;
      } else if (statement.kind == Statement::Kind::Attribute) {
        info.key = statement.name;
        from = statement.next;
        const auto valueStart = skipBlanks(text, from);
        if (valueStart < text.size() && text[valueStart] == '{') namedBrace = valueStart;
      }
    }

    const auto lineKey = info.key;
    const auto codeEnd = scan(text, from, number, namedBrace, statement, lineKey);
    if (statement.kind == Statement::Kind::BlockHeader && !doc_.blocks.empty() && headerBlock_ >= 0)
      info.block = headerBlock_;
    if (statement.kind == Statement::Kind::Attribute && info.block >= 0) {
      const auto valueStart = skipBlanks(text, statement.next);
      HclAttribute attribute{statement.name, number, {}, valueStart};
      if (valueStart < codeEnd) attribute.value = trimmed(text.substr(valueStart, codeEnd - valueStart));
      doc_.blocks[static_cast<std::size_t>(info.block)].attributes.push_back(attribute);
    }
    if (!heredocEnd_.empty()) heredocKey_ = lineKey;
    doc_.lines.push_back(info);
  }

  void finish(int lineCount) {
    for (auto& block : doc_.blocks)
      if (block.lastLine == 0) block.lastLine = lineCount;
  }

 private:
  /// An open brace (with its block) or an open bracket or parenthesis (with
  /// the key whose value it is).
  struct Open {
    char kind;
    int block;
    std::string_view key;
    bool ownsBlock = false;  // a brace that opened `block` (not one past the depth limit)
  };

  /// Braces nested deeper than this are still counted but make no blocks:
  /// nothing real nests so deep, and the limit bounds the work on odd input.
  static constexpr std::size_t kMaxDepth = 200;

  bool topIsBracket() const { return !open_.empty() && open_.back().kind != '{'; }
  int innermostBlock() const { return open_.empty() ? -1 : open_.back().block; }

  void openBlock(std::string_view type, std::vector<std::string_view> labels, bool isObject, int line) {
    if (open_.size() >= kMaxDepth) {
      open_.push_back({'{', innermostBlock(), {}, false});
      return;
    }
    HclBlock block;
    block.type = type;
    block.labels = std::move(labels);
    block.isObject = isObject;
    block.parent = innermostBlock();
    const int index = static_cast<int>(doc_.blocks.size());
    block.root = block.parent < 0 ? index : doc_.blocks[static_cast<std::size_t>(block.parent)].root;
    block.firstLine = line;
    doc_.blocks.push_back(std::move(block));
    open_.push_back({'{', index, {}, true});
  }

  void closeBlock(int line) {
    while (!open_.empty()) {
      const auto top = open_.back();
      open_.pop_back();
      if (top.kind == '{') {
        if (top.ownsBlock) doc_.blocks[static_cast<std::size_t>(top.block)].lastLine = line;
        return;
      }
    }
  }

  /// Follows braces, brackets, strings and comments from `from` to the end of
  /// the line; answers where the line's code ends (a comment's start).
  std::size_t scan(std::string_view text, std::size_t from, int line, std::size_t namedBrace,
                   const Statement& statement, std::string_view lineKey) {
    headerBlock_ = -1;
    bool inString = false;
    for (std::size_t k = from; k < text.size(); ++k) {
      const char c = text[k];
      const char next = k + 1 < text.size() ? text[k + 1] : '\0';
      if (inBlockComment_) {
        if (c == '*' && next == '/') {
          inBlockComment_ = false;
          ++k;
        }
        continue;
      }
      if (inString) {
        if (c == '\\')
          ++k;
        else if (c == '"')
          inString = false;
        continue;
      }
      switch (c) {
        case '"':
          inString = true;
          break;
        case '#':
          return k;
        case '/':
          if (next == '/') return k;
          if (next == '*') {
            inBlockComment_ = true;
            ++k;
          }
          break;
        case '{':
          if (k == namedBrace && statement.kind == Statement::Kind::BlockHeader) {
            openBlock(statement.name, statement.labels, false, line);
            if (open_.back().ownsBlock) headerBlock_ = open_.back().block;
          } else if (k == namedBrace) {
            openBlock(statement.name, {}, true, line);
          } else {
            openBlock({}, {}, true, line);
          }
          break;
        case '}':
          closeBlock(line);
          break;
        case '[':
        case '(': {
          const auto key = lineKey.empty() && topIsBracket() ? open_.back().key : lineKey;
          open_.push_back({c, innermostBlock(), key, false});
          break;
        }
        case ']':
        case ')':
          if (topIsBracket()) open_.pop_back();
          break;
        case '<': {
          const auto marker = heredocMarker(text, k);
          if (!marker.empty()) {
            heredocEnd_ = marker;
            return k;
          }
          break;
        }
        default:
          break;
      }
    }
    return text.size();
  }

  void readHeredocLine(std::string_view text, HclLine& info) {
    info.inHeredoc = true;
    if (trimmed(text) == heredocEnd_) {
      heredocEnd_ = {};
      heredocArrayKey_ = {};
      info.key = heredocKey_;
      return;
    }
    const auto own = jsonKeyAtStart(text);
    info.key = !own.empty() ? own : !heredocArrayKey_.empty() ? heredocArrayKey_ : heredocKey_;
    const auto opens = text.find('['), closes = text.find(']');
    if (!own.empty() && opens != std::string_view::npos && closes == std::string_view::npos)
      heredocArrayKey_ = own;
    else if (closes != std::string_view::npos)
      heredocArrayKey_ = {};
  }

  HclDocument& doc_;
  std::vector<Open> open_;
  bool inBlockComment_ = false;
  int headerBlock_ = -1;
  std::string_view heredocEnd_;
  std::string_view heredocKey_;
  std::string_view heredocArrayKey_;
};

}  // namespace

const HclAttribute* HclBlock::attribute(std::string_view name) const {
  for (const auto& attribute : attributes)
    if (attribute.name == name) return &attribute;
  return nullptr;
}

bool HclBlock::isResource(std::string_view resourceType) const {
  return parent == -1 && type == "resource" && !labels.empty() && labels.front() == resourceType;
}

const HclBlock* HclDocument::topLevel(int block) const {
  if (block < 0 || block >= static_cast<int>(blocks.size())) return nullptr;
  return &blocks[static_cast<std::size_t>(blocks[static_cast<std::size_t>(block)].root)];
}

HclDocument readHcl(const std::vector<std::string_view>& lines) {
  HclDocument document;
  document.lines.reserve(lines.size());
  HclReader reader(document);
  for (std::size_t i = 0; i < lines.size(); ++i) reader.readLine(lines[i], static_cast<int>(i) + 1);
  reader.finish(static_cast<int>(lines.size()));
  return document;
}

std::string_view unquoted(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.find('"', 1) == value.size() - 1)
    return value.substr(1, value.size() - 2);
  return value;
}

bool isPlainStringLiteral(std::string_view value) {
  return value.size() >= 2 && value.front() == '"' && value.find('"', 1) == value.size() - 1 &&
         value.find("${") == std::string_view::npos && value.find("%{") == std::string_view::npos &&
         value.find('\\') == std::string_view::npos;
}

}  // namespace kestrelwood::rules
