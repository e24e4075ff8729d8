/*
 * Splits a front piece off the text by searching back from the limit, then forward from the start.
 */
#include "wizard/run/whole_lines.h"

#include <utility>

std::string TakeWholeLines(std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::exchange(text, {});
  // Minus 2 keeps the line end within the limit: with 10, a match starts at 8 at the latest.
  std::size_t end = maxBytes >= 2 ? text.rfind("\r\n", maxBytes - 2) : std::string::npos;
  if (end == std::string::npos) end = text.find("\r\n");
  if (end == std::string::npos) return std::exchange(text, {});
  std::string piece = text.substr(0, end + 2);
  text.erase(0, end + 2);
  return piece;
}
