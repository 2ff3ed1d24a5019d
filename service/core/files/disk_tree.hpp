#pragma once
// The disk's side of FileTree, for callers that hold a folder descriptor of
// their own (a write into a folder already walked to).
#include <sys/types.h>

#include <string>
#include <string_view>

#include "service/core/file_descriptor.hpp"
#include "service/core/files/file_status.hpp"

namespace kestrelwood::files {

/// Replaces `name` inside the open folder `folder` with `bytes` and the
/// permission bits `permissions`, as TreeFile::replace describes.
FileStatus replaceFileAt(int folder, const std::string& name, std::string_view bytes, mode_t permissions);

/// The folder `name` inside the open folder `parent`, opened without
/// following a link, made (mode 0700) when missing and made private (0700)
/// when it was made by hand or under a looser umask: for the service's own
/// state. Invalid, with errno saying why, when it cannot be made or opened.
FileDescriptor openPrivateFolderAt(int parent, const std::string& name);

}  // namespace kestrelwood::files
