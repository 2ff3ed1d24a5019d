#pragma once
#include "shell/core/config/window_spec.hpp"
#include "shell/platform/platform.hpp"

namespace kestrelwood {

/// The native window's attributes for `windowSpec`: a minimum or maximum size only
/// when both of its values are present, a position only when both x and y
/// are, everything else passed through.
platform::WindowAttributes deriveWindowAttributes(const WindowSpec& windowSpec);

}  // namespace kestrelwood
