#include "service/providers/cli/tool_run.hpp"

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stop_token>
#include <system_error>
#include <utility>

#include "service/core/files/scratch_folder.hpp"
#include "service/core/review_error.hpp"
#include "service/core/rules/masking.hpp"

namespace kestrelwood::providers {
namespace {

constexpr std::size_t kExcerptBytes = 200;
constexpr std::size_t kQuoteWindow = 24;

class ToolClient : public ModelClient {
 public:
  explicit ToolClient(std::function<ToolCommand()> makeCommand) : makeCommand_(std::move(makeCommand)) {}
  std::string complete(const ModelRequest& request) override { return runToolForAnswer(makeCommand_(), request); }

 private:
  std::function<ToolCommand()> makeCommand_;
};

std::string secondsText(Clock::duration duration) {
  const auto seconds = std::max<long long>(1, std::chrono::round<std::chrono::seconds>(duration).count());
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

/// The usual name of a signal that ends a program, else its number.
std::string signalName(int signal) {
  static constexpr std::pair<int, const char*> kNames[] = {
      {SIGKILL, "SIGKILL"}, {SIGTERM, "SIGTERM"}, {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},
      {SIGILL, "SIGILL"},   {SIGFPE, "SIGFPE"},   {SIGINT, "SIGINT"},   {SIGHUP, "SIGHUP"},   {SIGPIPE, "SIGPIPE"}};
  for (const auto& [number, name] : kNames) {
    if (number == signal) return name;
  }
  return std::to_string(signal);
}

/// Length of the UTF-8 sequence starting at `text[at]`, or 0 when it is
/// not a valid one.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

/// One line made printable: terminal escape sequences and control
/// characters dropped, invalid UTF-8 replaced (the sentence travels in JSON).
std::string printable(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == 0x1B) {
      ++i;
      if (i < line.size() && line[i] == '[') {  // CSI: parameters, then one final byte
        ++i;
        while (i < line.size() && !(line[i] >= 0x40 && line[i] <= 0x7E)) ++i;
        ++i;
      } else if (i < line.size() && line[i] == ']') {  // OSC: up to BEL or ESC '\'
        while (i < line.size() && line[i] != '\a' && line[i] != 0x1B) ++i;
        i += (i < line.size() && line[i] == 0x1B) ? 2 : 1;
      } else {
        ++i;
      }
      continue;
    }
    if (c == '\t') {
      out += ' ';
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      ++i;
      continue;
    }
    const std::size_t length = utf8Length(line, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(line.substr(i, length));
    i += length;
  }
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

bool quotesChange(std::string_view excerpt, std::string_view change) {
  if (excerpt.size() < kQuoteWindow || change.size() < kQuoteWindow) return false;
  for (std::size_t at = 0; at + kQuoteWindow <= excerpt.size(); ++at) {
    if (change.find(excerpt.substr(at, kQuoteWindow)) != std::string_view::npos) return true;
  }
  return false;
}

/// Turns a tool's streamed standard output into activity reports: whole
/// lines only, each read as one event. A new kind of activity is reported
/// at once; the same kind (a growing character count) at most once a second.
class ActivityReporter {
 public:
  ActivityReporter(const std::function<void(const std::string&)>& activity, const ActivityDescriber& describe,
                   const HopelessEvent& hopeless, std::stop_source& giveUp)
      : activity_(activity), describe_(describe), hopeless_(hopeless), giveUp_(giveUp) {}

  void take(std::string_view piece) {
    pending_.append(piece);
    std::size_t from = 0;
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n', from)) {
      readLine(std::string_view(pending_).substr(from, end - from));
      from = end + 1;
    }
    pending_.erase(0, from);
    // A line longer than any event is not one: drop it rather than keep it.
    if (pending_.size() > kToolOutputLimit) pending_.clear();
  }

  /// Reports what was held back by the once-a-second rule (the final count).
  void finish() {
    if (!held_.empty()) report(std::string(held_), true);
  }

  void report(std::string detail, bool newKind) {
    if (!activity_ || detail.empty() || detail == last_) return;
    const auto now = Clock::now();
    if (!newKind && now - lastAt_ < std::chrono::seconds(1)) {
      held_ = detail;
      return;
    }
    held_.clear();
    last_ = detail;
    lastAt_ = now;
    activity_(detail);
  }

 private:
  void readLine(std::string_view line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] != '{') return;
    const auto event = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
    if (!event.is_object()) return;
    if (hopeless_ && hopeless_(event)) giveUp_.request_stop();
    if (!describe_) return;
    const std::string detail = describe_(event, answerCharacters_);
    const auto kind = detail.substr(0, detail.find(','));
    report(detail, kind != last_.substr(0, last_.find(',')));
  }

  const std::function<void(const std::string&)>& activity_;
  const ActivityDescriber& describe_;
  const HopelessEvent& hopeless_;
  std::stop_source& giveUp_;
  std::string pending_, last_, held_;
  Clock::time_point lastAt_{};
  std::size_t answerCharacters_ = 0;
};

}  // namespace

void failTool(const std::string& sentence) { throw review::ReviewError(review::ErrorKind::ProviderFailure, sentence); }

std::string runToolForAnswer(const ToolCommand& command, const ModelRequest& request) {
  const auto start = Clock::now();
  const std::string& program = command.program;
  if (request.stop.stop_requested()) throw review::cancelled();
  if (request.deadline <= start) failTool(program + " was not asked: the review's time limit had already passed.");
  const auto executable = findExecutable(program);
  if (!executable) failTool(program + " is not installed: it is not on the review service's PATH.");

  // A fresh private folder for the run, removed with all the tool left in
  // it: the working directory, the temporary folder and the tool's home.
  std::optional<files::ScratchFolder> scratch;
  ToolFolders folders;
  try {
    scratch.emplace("kestrelwood-" + program);
    folders = {scratch->path() + "/work", scratch->path() + "/tmp", scratch->path() + "/home"};
    for (const auto& folder : {folders.work, folders.temporary, folders.home}) {
      std::filesystem::create_directory(folder);
    }
  } catch (const std::system_error& error) {
    failTool(program + " was not run: no temporary folder could be made in " + files::scratchRoot() + " (" +
             error.code().message() + ").");
  }
  ToolRunSetup setup = command.prepare ? command.prepare(folders) : ToolRunSetup{};
  struct AfterRun {
    std::function<void()>& action;
    ~AfterRun() {
      try {
        if (action) action();
      } catch (...) {
        // Tidying up after the tool never changes the review's outcome.
      }
    }
  } afterRun{setup.afterRun};

  ChildProcessRequest child;
  child.executable = *executable;
  child.arguments = command.arguments;
  child.standardInput = request.instructions + "\n\n" + request.content;
  child.workingDirectory = folders.work;
  child.environmentChanges = {"NO_COLOR=1", "TMPDIR=" + folders.temporary};
  child.environmentChanges.insert(child.environmentChanges.end(), setup.environment.begin(), setup.environment.end());
  child.deadline = request.deadline;
  child.outputLimit = kToolOutputLimit;
  // The run ends on the review's stop request, or when its own stream
  // says waiting longer is pointless.
  std::stop_source giveUp;
  const auto forwardStop = [&giveUp] { giveUp.request_stop(); };
  std::stop_callback<decltype(forwardStop)> onReviewStop(request.stop, forwardStop);
  child.stop = giveUp.get_token();
  ActivityReporter reporter(request.activity, command.describe, command.hopeless, giveUp);
  if (command.describe || command.hopeless) {
    child.onStandardOutput = [&](std::string_view piece) { reporter.take(piece); };
  }

  ChildProcessResult run;
  try {
    reporter.report("Starting " + program, true);
    run = runChildProcess(child);
    reporter.finish();
  } catch (const std::system_error& error) {
    failTool(program + " could not be started (" + error.code().message() + "): check the program at " + *executable +
             ".");
  }
  if (run.cancelled && request.stop.stop_requested()) throw review::cancelled();
  if (run.timedOut) failTool(program + " did not answer within " + secondsText(request.deadline - start) + ".");
  if (run.signal != 0 && !run.cancelled) {
    failTool(program + " was ended by signal " + signalName(run.signal) + " before it answered.");
  }
  return command.read(run, request.content);
}

std::optional<std::string> readTextFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::function<void()> lendSignInFile(const std::string& original, const std::string& copy) {
  namespace fs = std::filesystem;
  const auto before = readTextFile(original);
  if (!before) return {};
  std::error_code error;
  fs::copy_file(original, copy, fs::copy_options::overwrite_existing, error);
  if (error) return {};
  fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, error);
  return [original, copy, before = *before] {
    const auto after = readTextFile(copy);
    if (!after || *after == before || readTextFile(original) != before) return;
    // Written beside the original and renamed over it: never half a file.
    const std::string fresh = original + ".kestrelwood-new";
    {
      std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
      out << *after;
      if (!out.flush()) return;
    }
    std::error_code ignored;
    fs::permissions(fresh, fs::perms::owner_read | fs::perms::owner_write, ignored);
    fs::rename(fresh, original, ignored);
  };
}

std::string groupedNumber(std::size_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string writingActivity(std::size_t answerCharacters) {
  return "Writing the answer, " + groupedNumber(answerCharacters) +
         (answerCharacters == 1 ? " character" : " characters");
}

std::vector<nlohmann::json> eventLines(std::string_view output) {
  std::vector<nlohmann::json> events;
  for (std::size_t from = 0; from < output.size();) {
    const auto end = std::min(output.find('\n', from), output.size());
    const auto line = output.substr(from, end - from);
    from = end + 1;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] != '{') continue;
    auto event = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
    if (event.is_object()) events.push_back(std::move(event));
  }
  return events;
}

std::unique_ptr<ModelClient> makeToolClient(std::function<ToolCommand()> makeCommand) {
  return std::make_unique<ToolClient>(std::move(makeCommand));
}

std::optional<ChildProcessResult> runStatusCommand(const std::string& executable,
                                                   const std::vector<std::string>& arguments) {
  ChildProcessRequest child;
  child.executable = executable;
  child.arguments = arguments;
  child.workingDirectory = "/";
  child.environmentChanges = {"NO_COLOR=1"};
  child.deadline = Clock::now() + kStatusTimeLimit;
  child.outputLimit = 64u << 10;
  try {
    return runChildProcess(child);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

Availability probeWithStatusCommand(std::string_view program, const std::vector<std::string>& arguments,
                                    const std::function<bool(const ChildProcessResult&)>& signedIn) {
  const auto executable = findExecutable(program);
  if (!executable) return {false, "not installed"};
  const auto run = runStatusCommand(*executable, arguments);
  if (!run) return {false, "cannot be started"};
  if (run->timedOut) return {false, "not responding"};
  if (!signedIn(*run)) return {false, "not signed in"};
  return {true, ""};
}

std::optional<nlohmann::json> findJsonDocument(std::string_view text) {
  using nlohmann::json;
  const auto parsed = [](std::string_view candidate) -> std::optional<json> {
    json document = json::parse(candidate.begin(), candidate.end(), nullptr, false);
    if (document.is_discarded() || !(document.is_object() || document.is_array())) return std::nullopt;
    return document;
  };
  if (auto whole = parsed(text)) return whole;
  const auto open = text.find('{');
  const auto close = text.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  if (auto span = parsed(text.substr(open, close - open + 1))) return span;
  // Several documents or stray text between them: the last line that is an
  // object on its own.
  std::size_t end = text.size();
  while (end > 0) {
    const auto start = text.rfind('\n', end - 1);
    const auto from = start == std::string_view::npos ? 0 : start + 1;
    const auto line = text.substr(from, end - from);
    if (line.find('{') != std::string_view::npos) {
      if (auto document = parsed(line)) return document;
    }
    if (start == std::string_view::npos) break;
    end = start;
  }
  return std::nullopt;
}

std::string stringMember(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool trueMember(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return false;
  const auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

bool containsWord(std::string_view text, std::string_view word) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::search(text.begin(), text.end(), word.begin(), word.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

bool isBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

std::string messageExcerpt(std::string_view message, std::string_view change) {
  std::string line;
  for (std::size_t from = 0; from < message.size() && line.empty();) {
    const auto end = std::min(message.find('\n', from), message.size());
    line = printable(message.substr(from, end - from));
    from = end + 1;
  }
  if (line.size() > kExcerptBytes) {
    std::size_t cut = kExcerptBytes;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line = line.substr(0, cut) + "…";
  }
  if (quotesChange(line, change)) return "its message quotes the change under review and is not repeated here";
  return rules::maskSecrets(line);
}

std::string failedSentence(std::string_view program, int exitStatus, const std::string& excerpt) {
  std::string sentence = std::string(program) + " failed";
  if (exitStatus != 0) sentence += " (exit status " + std::to_string(exitStatus) + ")";
  return excerpt.empty() ? sentence + " and gave no reason." : sentence + ": " + excerpt;
}

std::string unreadableSentence(std::string_view program, const ChildProcessResult& run) {
  const std::string name(program);
  if (run.outputTruncated) {
    return name + " printed more than " + std::to_string(kToolOutputLimit >> 20) +
           " MiB without an answer the service can read.";
  }
  if (isBlank(run.standardOutput)) return name + " gave an empty answer.";
  return name + " printed output the service cannot read: check that " + name + " is up to date.";
}

}  // namespace kestrelwood::providers
