#pragma once
#include <string_view>

namespace kestrelwood {

/// A window label holds only ASCII letters, digits and "-", "/", ":", "_",
/// and is not empty.
bool isValidWindowLabel(std::string_view label);

}  // namespace kestrelwood
