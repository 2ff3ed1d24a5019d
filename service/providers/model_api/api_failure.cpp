/*
 * Turns a failed model call into one sentence for the user and throws it. A client sends through
 * send, which hands a TransportError to transport; it then calls status for a reply other than
 * 200, and checkedText on the text of a good one. The sentences go out through fail, which masks
 * the key; a cancelled call throws review::cancelled() instead. The API's own message is masked,
 * put on one line and shortened before it is quoted.
 */
#include "service/providers/model_api/api_failure.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "service/core/review_error.hpp"

namespace kestrelwood::providers {
namespace {

using nlohmann::json;

// Starts with a space and ends the quotation itself, so callers append it directly after a full
// stop; without a message it adds nothing.
std::string quoted(const std::string& message) { return message.empty() ? "" : " It said: \"" + message + "\""; }

/// The API's name inside a sentence: "the Anthropic API", "Ollama".
std::string inSentence(const std::string& name) {
  // Drops the four characters of "The " and puts back a lower-case article; a name such as
  // "Ollama" passes through unchanged.
  return name.starts_with("The ") ? "the " + name.substr(4) : name;
}

const char* kSettingsFile = "the settings file (~/.config/kestrelwood/review.json)";

}  // namespace

// Masking happens here, on the finished sentence, so callers can insert addresses and messages
// without masking each of them.
void ApiFailures::fail(const std::string& sentence) const {
  throw review::ReviewError(review::ErrorKind::ProviderFailure, maskKey(sentence, voice_.key));
}

// The cases need no break because fail does not return. Only Other leaves the switch, for the
// general sentence at the end, which quotes the transport's own text.
void ApiFailures::transport(const TransportError& error, std::string_view url, std::chrono::seconds waited) const {
  const std::string shown = displayUrl(url);
  switch (error.failure()) {
    case TransportFailure::BadAddress:
      fail("The address " + shown + " in " + voice_.addressSetting + " is not an http or https URL: correct it in " +
           kSettingsFile + ".");
    case TransportFailure::InsecureKey:
      fail("The API key is sent only over https: set " + voice_.addressSetting +
           " to an https address (plain http is allowed only to 127.0.0.1 or localhost), not " + shown + ".");
    case TransportFailure::Unresolved:
      fail("The host of " + shown + " was not found: check " + voice_.addressSetting + " and the network connection.");
    case TransportFailure::Refused:
      fail(voice_.refused + " at " + shown + ": " + voice_.refusedAdvice + ".");
    case TransportFailure::TimedOut:
      fail(voice_.name + " did not answer within " + std::to_string(waited.count()) +
           " seconds: review a smaller change, or raise review_timeout_seconds in " + kSettingsFile + ".");
    case TransportFailure::TooLarge:
      fail(voice_.name + " gave an answer larger than the 16 MiB this service reads: review a smaller change.");
    case TransportFailure::Truncated:
      fail(voice_.name + " gave an answer that is not complete JSON: the connection closed before its end; try again.");
    case TransportFailure::Cancelled:
      // Not a provider failure, so it bypasses fail and keeps its own error.
      throw review::cancelled();
    case TransportFailure::Other:
      break;
  }
  fail("The connection to " + inSentence(voice_.name) + " at " + shown + " failed: " + cleanForSentence(error.what()) + ".");
}

// The specific codes must be tested before the ranges that contain them: 529 would otherwise be
// reported as a plain server error and 429 as a refused request.
void ApiFailures::status(const HttpResponse& response) const {
  const long code = response.status;
  const std::string said = quoted(apiErrorMessage(response.body, voice_.key));
  const std::string number = std::to_string(code);
  if (code >= 300 && code < 400) {
    const std::string where = response.redirectUrl.empty() ? "" : " to " + displayUrl(response.redirectUrl);
    fail(voice_.name + " answered with a redirect (" + number + ")" + where +
         ", which is not followed so that a key stays with its host: set " + voice_.addressSetting +
         " to the address it names.");
  }
  // For an API without keys the hint is empty, and 401 or 403 falls through to the general refusal
  // below.
  if ((code == 401 || code == 403) && !voice_.keyHint.empty())
    fail(voice_.name + " refused the API key (" + number + "): check the key in " + voice_.keyHint + "." + said);
  if (code == 404)
    fail(voice_.name + " knows no such model or address (404): check " + voice_.modelSetting + " and " +
         voice_.addressSetting + "." + said);
  if (code == 413)
    fail(voice_.name + " refused the change as too large (413): lower token_budget in " + kSettingsFile + "." + said);
  if (code == 429) fail(voice_.name + " is limiting the rate of requests (429): try again in a minute." + said);
  if (code == 529) fail(voice_.name + " is overloaded (529): try again in a few minutes." + said);
  if (code >= 500) fail(voice_.name + " had a server error (" + number + "): try again later." + said);
  if (code >= 400) fail(voice_.name + " refused the request (" + number + ")." + said);
  // Takes what is left below 300 and above 0 alike, for example a 204, which holds no answer to
  // read. It also keeps the function from returning, as its declaration promises.
  fail(voice_.name + " answered with status " + number + " instead of an answer.");
}

void ApiFailures::badAnswer(std::string_view what) const {
  fail(voice_.name + " gave an answer that is not the JSON its API describes (" + std::string(what) +
       "): check that " + voice_.addressSetting + " names the right server.");
}

void ApiFailures::answerCut(std::size_t answerTokens) const {
  fail(voice_.name + " stopped its answer at the limit of " + std::to_string(answerTokens) +
       " tokens, before the JSON was complete: review fewer files at once (lower token_budget in " + kSettingsFile +
       ").");
}

// Only transport errors are translated; a reply with any status is returned, and the caller has to
// check it before reading the body.
HttpResponse ApiFailures::send(const HttpRequest& request, std::string_view url, std::chrono::seconds waited) const {
  try {
    return sendHttp(request);
  } catch (const TransportError& error) {
    transport(error, url, waited);
  }
}

// Checks the text only for blanks and for its last character; it does not parse the JSON.
std::string ApiFailures::checkedText(std::string text, bool stoppedAtLimit, std::size_t answerTokens,
                                     std::string_view empty) const {
  const auto last = text.find_last_not_of(" \t\r\n");
  if (last == std::string::npos) {
    // A blank answer that hit the limit is reported as cut, because the token limit explains it
    // better than a wrong server would.
    if (stoppedAtLimit) answerCut(answerTokens);
    badAnswer(empty);
  }
  // An answer stopped at the limit may still hold a whole document (a
  // closing brace, or the fence around one): the reader decides then.
  if (stoppedAtLimit && text[last] != '}' && text[last] != '`') answerCut(answerTokens);
  return text;
}

// Gives an empty string for a body that is not a JSON object, such as a proxy's HTML page, so
// callers can use it on whatever arrived.
std::string apiErrorMessage(std::string_view body, std::string_view key) {
  const json parsed = json::parse(body, nullptr, false);
  if (!parsed.is_object()) return {};
  const auto textAt = [](const json& object, const char* name) -> std::string {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  std::string message;
  if (const auto error = parsed.find("error"); error != parsed.end()) {
    if (error->is_string()) message = error->get<std::string>();
    if (error->is_object()) message = textAt(*error, "message");
  }
  // The top-level message is only a fallback, used when "error" is absent, empty or of another
  // shape.
  if (message.empty()) message = textAt(parsed, "message");
  // Masked before it is cut: a cut through the key would leave part of it.
  return cleanForSentence(maskKey(std::move(message), key));
}

std::string cleanForSentence(std::string_view text, std::size_t limit) {
  std::string out;
  out.reserve(std::min(text.size(), limit));
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool blank = byte < 0x20 || byte == 0x7f || c == ' ';
    if (blank) {
      // Adds a space only after a non-space, which both joins runs and drops leading blanks: "\n
      // a\t\tb" becomes "a b".
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.size() <= limit) return out;
  std::size_t cut = limit;
  // Back up to the first byte of a UTF-8 sequence, so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  // With a limit of 300 and a three-byte character at bytes 299 to 301, out[300] is a continuation
  // byte, so the cut moves back to 299 and the whole character goes.
  out.resize(cut);
  return out + "…";
}

std::chrono::seconds secondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  // Rounded up, 1.5 seconds left reads as 2. A deadline already passed gives zero or less, which
  // the next line raises to 1.
  const auto whole = std::chrono::ceil<std::chrono::seconds>(left);
  return std::max(whole, std::chrono::seconds(1));
}

}  // namespace kestrelwood::providers
