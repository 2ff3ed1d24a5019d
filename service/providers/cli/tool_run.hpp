#pragma once
// What the three command-line tools share: one run per prompt (the program
// found on PATH at call time, the prompt on standard input, a fresh private
// scratch folder holding its empty working directory, its temporary folder
// and, for tools that keep state, a home of their own; the scratch folder
// removed after the run whatever its end, its whole process group ended at
// the deadline or on a stop request), the few words of what the tool is
// doing read from its streamed events, short status runs for the sign-in
// probes, and the small readers the per-tool parsers build their answers
// and sentences from.
// Thread: every function may run on several request threads at once.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/providers/model/model_client.hpp"
#include "service/providers/process/child_process.hpp"

namespace kestrelwood::providers {

/// The most of each output stream a run keeps: an answer is a few dozen
/// kilobytes; more is a tool gone wrong.
inline constexpr std::size_t kToolOutputLimit = 4u << 20;

/// How long a sign-in probe may take: it runs while /providers waits.
inline constexpr std::chrono::seconds kStatusTimeLimit{5};

/// Turns what a finished run printed into the answer text, or throws
/// review::ReviewError(ProviderFailure) with a sentence. `change` is the
/// change text the tool was shown: a message that quotes it is not repeated.
using ToolReader = std::function<std::string(const ChildProcessResult& run, std::string_view change)>;

/// The folders of one run, all inside its scratch folder.
struct ToolFolders {
  std::string work;  // the working directory: empty
  std::string temporary;  // the tool's TMPDIR
  std::string home;  // empty, for a tool that keeps its state in a home of its own
};

/// What a tool needs besides its arguments for one run: environment
/// changes (NAME=value, or NAME alone to remove one) and what to do once
/// the run has ended, whatever its end (carry a refreshed sign-in back,
/// remove what the tool left in the user's home).
struct ToolRunSetup {
  std::vector<std::string> environment;
  std::function<void()> afterRun = {};
};

/// Prepares one run in its folders (e.g. copies the tool's sign-in into the
/// scratch home). Throws ReviewError(ProviderFailure) when it cannot.
using ToolPreparer = std::function<ToolRunSetup(const ToolFolders& folders)>;

/// What one event line a tool streamed says it is doing, in a few words,
/// or "" for a line that says nothing new. `answerCharacters` counts the
/// answer text streamed so far across the run's lines.
using ActivityDescriber = std::function<std::string(const nlohmann::json& event, std::size_t& answerCharacters)>;

/// Whether a streamed event says the run cannot succeed any more (a
/// refused key the tool would only retry): the run is then ended and its
/// output so far read as usual.
using HopelessEvent = std::function<bool(const nlohmann::json& event)>;

struct ToolCommand {
  std::string program;                 // "claude": looked up on PATH, and named in every sentence
  std::vector<std::string> arguments;  // after the program name; never the prompt itself
  ToolReader read;
  ToolPreparer prepare = {};       // none: only TMPDIR and NO_COLOR are set
  ActivityDescriber describe = {};  // none: the tool does not stream events
  HopelessEvent hopeless = {};      // none: the tool's own end is awaited
};

/// Runs `command` once with request.instructions and request.content on
/// standard input, then reads its answer; request.activity hears "Starting
/// <program>" and then what `command.describe` makes of each event line.
/// Throws review::cancelled() when request.stop asks for the end (the
/// group is gone by then), ReviewError(ProviderFailure) when the program is
/// missing or cannot start, when the deadline passes ("claude did not
/// answer within 30 seconds."), when a signal ends it, and whatever
/// `command.read` throws.
std::string runToolForAnswer(const ToolCommand& command, const ModelRequest& request);

/// The whole text of the file at `path`, or nullopt when it cannot be read.
std::optional<std::string> readTextFile(const std::string& path);

/// Copies a tool's sign-in file `original` (when there is one) to `copy` in
/// a scratch home, and answers what to do after the run: carry the copy
/// back over the original when the tool refreshed it (a rotated token
/// would otherwise be lost) and the original did not change meanwhile.
std::function<void()> lendSignInFile(const std::string& original, const std::string& copy);

/// "1,200": a count as the activity text writes it.
std::string groupedNumber(std::size_t number);

/// The number of characters (not bytes) in UTF-8 `text`.
std::size_t characterCount(std::string_view text);

/// "Writing the answer, 1,200 characters".
std::string writingActivity(std::size_t answerCharacters);

/// Each line of `output` that is a JSON object on its own, in order.
std::vector<nlohmann::json> eventLines(std::string_view output);

/// A model client that runs the tool `makeCommand()` describes for each call
/// (made per call, so a changed PATH or setting is seen at once).
std::unique_ptr<ModelClient> makeToolClient(std::function<ToolCommand()> makeCommand);

/// Runs `executable arguments` with nothing on standard input, in "/", for
/// at most kStatusTimeLimit; nullopt when it cannot be started.
std::optional<ChildProcessResult> runStatusCommand(const std::string& executable,
                                                   const std::vector<std::string>& arguments);

/// The usual probe: "not installed" without `program` on PATH, "not
/// responding" when the status run hangs, else `signedIn(run)` decides.
Availability probeWithStatusCommand(std::string_view program, const std::vector<std::string>& arguments,
                                    const std::function<bool(const ChildProcessResult&)>& signedIn);

// ---- pieces for the per-tool readers ----

/// Throws review::ReviewError(ProviderFailure, sentence).
[[noreturn]] void failTool(const std::string& sentence);

/// A JSON document in `text`, read leniently: the whole text, else from the
/// first '{' to the last '}', else the last line that is an object on its
/// own. nullopt when none is found; never throws.
std::optional<nlohmann::json> findJsonDocument(std::string_view text);

/// `object[key]` when `object` is an object and the member a string, else "".
std::string stringMember(const nlohmann::json& object, const char* key);

/// `object[key]` when `object` is an object and the member a boolean, else false.
bool trueMember(const nlohmann::json& object, const char* key);

/// Whether `text` holds `word`, ignoring ASCII case.
bool containsWord(std::string_view text, std::string_view word);

/// The first non-blank line of a tool's message, fit for a sentence: colour
/// codes and control characters removed, cut to about 200 bytes on a
/// character boundary, secrets masked; "" when blank. When it quotes
/// `change` (any run of 24 bytes found there) it is replaced by a note
/// saying so: no line of the change reaches the page through an error.
std::string messageExcerpt(std::string_view message, std::string_view change);

/// "claude failed (exit status 2): <excerpt>", "claude failed: <excerpt>"
/// for an error reported with status 0, or "... and gave no reason." when
/// the excerpt is empty.
std::string failedSentence(std::string_view program, int exitStatus, const std::string& excerpt);

/// The sentence for output that holds no answer the reader recognises: too
/// long (cut at kToolOutputLimit), nothing at all, or not what was asked for.
std::string unreadableSentence(std::string_view program, const ChildProcessResult& run);

/// Whether `text` is empty or only white space.
bool isBlank(std::string_view text);

}  // namespace kestrelwood::providers
