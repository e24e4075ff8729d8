#include "engine/text.h"

#include "platform/fs.h"

namespace tarnmoss {

namespace {

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

std::string TrimTrailingSpace(std::string text) {
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
  return text;
}

std::string StripTrailingSeparators(std::string path) {
  while (!path.empty() && path.back() == fs::kSeparator) path.pop_back();
  return path;
}

std::string DecodeFirstLine(std::string_view raw) {
  std::string line;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\x1a' || c == '\0') break;
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    line.push_back(c);
    if (c == '\n') break;
  }
  return line;
}

std::string EncodeTextMode(std::string_view text) {
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') encoded.push_back('\r');
    encoded.push_back(c);
  }
  return encoded;
}

}  // namespace tarnmoss
