/*
 * Accepts a label by testing each character against fixed ASCII ranges, so the locale plays no
 * part; the first mismatch rejects it.
 */
#include "shell/core/config/window_label.hpp"

namespace kestrelwood {

bool isValidWindowLabel(std::string_view label) {
  if (label.empty()) return false;
  for (char c : label) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

}  // namespace kestrelwood
