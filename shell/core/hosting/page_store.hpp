#pragma once
// The page's files inside the executable, each brotli-compressed on its own
// and keyed by its absolute path ("/index.html"). Immutable; read by every
// page request without a lock.
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/core/hosting/embedded_file.hpp"

namespace kestrelwood {

class PageStore {
 public:
  /// A store over `files`; the table must outlive the store (the generated
  /// tables are static).
  explicit PageStore(std::span<const EmbeddedFile> files);

  /// The store of the page compiled into this executable.
  static std::shared_ptr<const PageStore> embedded();

  bool contains(std::string_view key) const;
  /// The file's bytes, decompressed anew on every call; nullopt when the key
  /// is not in the store or its stored bytes do not decompress.
  std::optional<std::string> decompress(std::string_view key) const;

 private:
  std::map<std::string, std::span<const unsigned char>, std::less<>> files_;
};

/// Decompresses one complete brotli stream; nullopt when it is not one.
std::optional<std::string> brotliDecompress(std::span<const unsigned char> compressed);

}  // namespace kestrelwood
