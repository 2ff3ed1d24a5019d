#pragma once
// Replaces a file so that a crash at any moment leaves either the old or the
// new contents in place, never a mix: a temporary file in the same folder is
// written, flushed to disk, given the old permissions and renamed over the
// name, then the folder is flushed so the rename itself survives a crash.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace kestrelwood::apply {

/// Replaces `name` inside the open folder `folder` with `bytes` and the
/// permission bits `permissions`. The rename replaces the folder entry
/// itself: a link there is replaced, never written through. Throws
/// std::system_error when any step fails, after removing the temporary file.
void writeFileAtomically(int folder, const std::string& name, std::string_view bytes, mode_t permissions);

}  // namespace kestrelwood::apply
