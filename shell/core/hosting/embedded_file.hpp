#pragma once
// One file compiled into the executable by tools/embed_files: its key (an
// absolute path beginning with "/", or a plain name) and its stored bytes.
#include <cstddef>
#include <span>
#include <string_view>

namespace kestrelwood {

struct EmbeddedFile {
  std::string_view key;
  std::span<const unsigned char> bytes;
};

namespace generated {
// The page's three files, each brotli-compressed on its own.
extern const std::span<const EmbeddedFile> kPageFiles;
// The scripts the shell places into every document, stored as plain text.
extern const std::span<const EmbeddedFile> kShellScripts;
}  // namespace generated

}  // namespace kestrelwood
