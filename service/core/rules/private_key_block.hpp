#pragma once
// The body of a private-key block: what lies between its BEGIN and END
// markers, on the header's line (escaped `\n` included) and the lines
// after it. A real key has base64 lines of real length; a block left empty
// or filled for the reader (`...`, `<your key here>`, `MIIE...`) has not.
#include <cstddef>
#include <span>
#include <string_view>

namespace kestrelwood::rules {

struct PrivateKeyBody {
  bool real = false;
  /// How many of the following lines the block takes, its END line
  /// included (all that were read when no END marker came).
  std::size_t linesTaken = 0;
};

/// Reads the body from `rest` (the header line after the BEGIN marker) on
/// over `following` lines, up to the END marker. Reads at most a bounded
/// number of lines, each once.
PrivateKeyBody readPrivateKeyBody(std::string_view rest, std::span<const std::string_view> following);

/// Where the END marker of a private-key block starts in `line`, or npos.
std::size_t findPrivateKeyEnd(std::string_view line);

}  // namespace kestrelwood::rules
