#pragma once
// The disk's side of FileTree, for callers that hold a folder descriptor of
// their own (a write into a folder already walked to).
#include <sys/types.h>

#include <string>
#include <string_view>

#include "service/core/files/file_status.hpp"

namespace kestrelwood::files {

/// Replaces `name` inside the open folder `folder` with `bytes` and the
/// permission bits `permissions`, as TreeFile::replace describes.
FileStatus replaceFileAt(int folder, const std::string& name, std::string_view bytes, mode_t permissions);

}  // namespace kestrelwood::files
