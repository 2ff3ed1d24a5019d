#include "service/core/rules/private_key_block.hpp"

#include <array>
#include <cmath>
#include <string>

#include "service/core/rules/line_text.hpp"

namespace kestrelwood::rules {
namespace {

/// A 2048-bit RSA key takes 25 lines; the largest keys about 100.
constexpr std::size_t kMaxBodyLines = 200;
/// The shortest real key (an Ed25519 key in PKCS#8) is 64 base64 characters.
constexpr std::size_t kMinBodyChars = 64;
/// Random base64 carries about 6 bits a character; filler far less.
constexpr double kMinBodyEntropy = 4.0;

bool isBase64Char(char c) { return isAsciiAlnum(c) || c == '+' || c == '/' || c == '='; }

/// Counts the characters of a body as they come, for its entropy.
class BodyTally {
 public:
  /// Adds one piece of the body (a line, or the part of one between
  /// escaped line breaks); false when the piece shows the block is not a
  /// real key.
  bool add(std::string_view piece) {
    // Quotes, commas, string concatenation and escapes around the base64.
    constexpr std::string_view kAround = " \t\r\"'`,;+\\";
    const auto first = piece.find_first_not_of(kAround);
    if (first == std::string_view::npos) return true;
    piece = piece.substr(first, piece.find_last_not_of(kAround) - first + 1);
    // Armour headers of encrypted PEM and PGP blocks ("Proc-Type: 4,ENCRYPTED").
    if (const auto colon = piece.find(": "); colon != std::string_view::npos && isAsciiUpper(piece.front()) &&
                                             piece.substr(0, colon).find(' ') == std::string_view::npos)
      return true;
    for (char c : piece)
      if (!isBase64Char(c)) return false;  // prose, "...", "<...>", "…"
    // Not isExampleToken: the DER inside real keys has long runs of 'A'.
    const auto lower = lowerAscii(piece);
    if (lower.find("example") != std::string::npos || lower.find("xxxx") != std::string::npos) return false;
    for (char c : piece) ++counts_[static_cast<unsigned char>(c)];
    total_ += piece.size();
    return true;
  }

  bool real() const {
    if (total_ < kMinBodyChars) return false;
    double entropy = 0;
    for (auto count : counts_) {
      if (count == 0) continue;
      const double p = static_cast<double>(count) / static_cast<double>(total_);
      entropy -= p * std::log2(p);
    }
    return entropy >= kMinBodyEntropy;
  }

 private:
  std::array<std::size_t, 256> counts_{};
  std::size_t total_ = 0;
};

/// Adds `text` split at escaped line breaks; false when a piece is not a key's.
bool addPieces(BodyTally& tally, std::string_view text) {
  std::size_t start = 0;
  while (true) {
    const auto escaped = text.find("\\n", start);
    const auto end = escaped == std::string_view::npos ? text.size() : escaped;
    if (!tally.add(text.substr(start, end - start))) return false;
    if (escaped == std::string_view::npos) return true;
    start = escaped + 2;
  }
}

}  // namespace

std::size_t findPrivateKeyEnd(std::string_view line) {
  // The label must follow within a few characters; looking further would
  // make a line of many END markers quadratic.
  constexpr std::size_t kMaxHeader = 64;
  for (auto pos = line.find("-----END "); pos != std::string_view::npos; pos = line.find("-----END ", pos + 1))
    if (line.substr(pos, kMaxHeader).find("PRIVATE KEY") != std::string_view::npos) return pos;
  return std::string_view::npos;
}

PrivateKeyBody readPrivateKeyBody(std::string_view rest, std::span<const std::string_view> following) {
  BodyTally tally;
  PrivateKeyBody body;
  bool fine = true;
  const auto endHere = findPrivateKeyEnd(rest);
  fine = addPieces(tally, rest.substr(0, endHere));
  if (endHere != std::string_view::npos) {
    body.real = fine && tally.real();
    return body;
  }
  for (const auto line : following) {
    if (body.linesTaken == kMaxBodyLines) break;
    ++body.linesTaken;
    const auto end = findPrivateKeyEnd(line);
    fine = fine && addPieces(tally, line.substr(0, end));
    if (end != std::string_view::npos) break;
  }
  body.real = fine && tally.real();
  return body;
}

}  // namespace kestrelwood::rules
