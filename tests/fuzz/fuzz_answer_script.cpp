// Answer and console scripts for any value. The input is read as a small
// program that builds a JSON value whose strings and keys are raw bytes
// (quotes, backslashes, U+2028/U+2029, NUL, encoded surrogates, invalid
// UTF-8). Properties:
// - the script is the value-independent wrapper around scriptLiteral(value);
// - the literal is JSON.parse( one JSON string token ), and that token,
//   decoded, is JSON text that decodes to exactly the value after UTF-8
//   repair (non-finite numbers, which JSON cannot carry, become null);
// - the script is valid UTF-8 with no control character, no "<" or ">" and
//   no U+2028/U+2029 anywhere, so it cannot end a script element or a line.
// A JSON string token is also a script string literal, so together with the
// fixed wrapper (run in node by the core tests) the script is valid and
// delivers the value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/core/bridge/answer_script.hpp"
#include "shell/core/text/utf8.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace kestrelwood;
using nlohmann::json;

namespace {

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
  std::string bytes(std::size_t n) {
    n = std::min(n, size_ - std::min(at_, size_));
    std::string out(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return out;
  }
  template <class T>
  T number() {
    T value{};
    const std::string raw = bytes(sizeof(T));
    std::memcpy(&value, raw.data(), raw.size());
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Texts that have broken answer scripts in other systems.
const char* const kNasty[] = {
    "\xE2\x80\xA8", "\xE2\x80\xA9", "</script>", "<!--",     "__proto__", "\"", "\\", "\0",
    "\xED\xA0\x80", "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xC0\xAF", "\xFF", "${x}`", "\\u2028", "-->",
};

std::string text(Reader& in) {
  const std::uint8_t choice = in.byte();
  if (choice < 32) return std::string(kNasty[choice % 16], choice % 16 == 7 ? 1 : std::strlen(kNasty[choice % 16]));
  return in.bytes(choice % 48);
}

json build(Reader& in, int depth) {
  switch (in.byte() % 9) {
    case 0: return text(in);
    case 1: return in.number<std::int64_t>();
    case 2: return in.number<std::uint64_t>();
    case 3: return in.number<double>();
    case 4: return (in.byte() & 1) != 0;
    case 5: return nullptr;
    case 6:
    case 7: {
      if (depth > 8) return text(in);
      const bool object = in.byte() & 1;
      json out = object ? json::object() : json::array();
      const int count = in.byte() % 6;
      for (int i = 0; i < count && !in.empty(); ++i) {
        if (object) out[text(in)] = build(in, depth + 1);
        else out.push_back(build(in, depth + 1));
      }
      return out;
    }
    default: return text(in) + text(in);
  }
}

/// What the page must receive for `value`.
json repaired(const json& value) {
  switch (value.type()) {
    case json::value_t::string: return toValidUtf8(value.get_ref<const std::string&>());
    case json::value_t::number_float:
      return std::isfinite(value.get<double>()) ? value : json(nullptr);
    case json::value_t::array: {
      json out = json::array();
      for (const auto& item : value) out.push_back(repaired(item));
      return out;
    }
    case json::value_t::object: {
      // Keys that differ only in invalid bytes repair to the same key; as
      // in the page's JSON.parse, the last one in the text wins.
      json out = json::object();
      for (const auto& [key, item] : value.items()) out[toValidUtf8(key)] = repaired(item);
      return out;
    }
    default: return value;
  }
}

void checkSafeText(const std::string& script) {
  FUZZ_CHECK(toValidUtf8(script) == script, "the script is valid UTF-8");
  for (unsigned char c : script) FUZZ_CHECK(c >= 0x20, "no control character in the script");
  FUZZ_CHECK(script.find('<') == std::string::npos && script.find('>') == std::string::npos, "no < or >");
  FUZZ_CHECK(script.find("\xE2\x80\xA8") == std::string::npos && script.find("\xE2\x80\xA9") == std::string::npos,
             "no raw U+2028 or U+2029");
}

/// The value a literal made by scriptLiteral delivers.
json delivered(const std::string& literal) {
  constexpr std::string_view kOpen = "JSON.parse(";
  FUZZ_CHECK(literal.starts_with(kOpen) && literal.ends_with(")"), "the literal is one JSON.parse call");
  const std::string token = literal.substr(kOpen.size(), literal.size() - kOpen.size() - 1);
  const json quoted = json::parse(token, nullptr, /*allow_exceptions=*/false);
  FUZZ_CHECK(!quoted.is_discarded() && quoted.is_string(), "JSON.parse gets one string token");
  const json value = json::parse(quoted.get<std::string>(), nullptr, false);
  FUZZ_CHECK(!value.is_discarded(), "the string holds JSON text");
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const std::uint32_t id = in.number<std::uint32_t>();
  const json value = build(in, 0);

  const std::string literal = scriptLiteral(value);
  FUZZ_CHECK(delivered(literal) == repaired(value), "the script delivers exactly the repaired value");

  // The wrapper does not depend on the value.
  const std::string probe = scriptLiteral(nullptr);
  const std::string probeScript = answerScript(id, nullptr);
  const std::size_t at = probeScript.find(probe);
  const std::string script = answerScript(id, value);
  FUZZ_CHECK(script == probeScript.substr(0, at) + literal + probeScript.substr(at + probe.size()),
             "the script is the fixed wrapper around the literal");
  checkSafeText(script);

  // A console line from raw bytes: the text after repair, nothing else.
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string console = consoleErrorScript(raw);
  FUZZ_CHECK(console == "console.error(" + scriptLiteral(toValidUtf8(raw)) + ");", "one console.error call");
  FUZZ_CHECK(delivered(scriptLiteral(toValidUtf8(raw))) == json(toValidUtf8(raw)), "the console gets the text");
  checkSafeText(console);
  return 0;
}
