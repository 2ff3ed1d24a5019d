#pragma once
// Paths written as URIs for SARIF: a path relative to the working tree as a
// relative URI reference, and the working tree itself as a file: URI.
#include <string>
#include <string_view>

namespace kestrelwood::check {

/// `relativePath` ('/'-separated) with every byte except the unreserved
/// characters (letters, digits, "-", ".", "_", "~") and "/" percent-encoded,
/// so that spaces, "%", "#", "?", ":" and UTF-8 survive as one relative
/// reference: "docs/a b.md" → "docs/a%20b.md".
std::string percentEncodePath(std::string_view relativePath);

/// The folder `absolutePath` as a "file:///…/" URI with a trailing slash,
/// which a relative reference resolves against.
std::string folderFileUri(std::string_view absolutePath);

}  // namespace kestrelwood::check
