/*
 * Compares entry names, trims text and paths, and converts text between its file, memory and log
 * forms, byte by byte and with no state kept between calls. DecodeFirstLine and EncodeTextMode are
 * the reading and writing sides of one line-end rule. Bytes from 0x80 up pass through unchanged,
 * so UTF-8 text stays whole.
 */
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

bool SameEntryName(std::string_view a, std::string_view b) {
#ifdef _WIN32
  return EqualsIgnoringCase(a, b);
#else
  return a == b;
#endif
}

std::string TrimTrailingSpace(std::string text) {
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
  return text;
}

// A path of separators alone comes back empty, so a caller that joins with one separator still
// gets "/name".
std::string StripTrailingSeparators(std::string path) {
  while (!path.empty() && path.back() == fs::kSeparator) path.pop_back();
  return path;
}

std::string DecodeFirstLine(std::string_view raw) {
  std::string line;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\x1a' || c == '\0') break;
    // Only the CR right before the LF goes: "a\r\r\n" gives "a\r\n", which EncodeTextMode turns
    // back into the same bytes. A CR that ends the input is kept.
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

std::string EscapeForLog(std::string_view text) {
  std::string escaped;
  AppendEscapedForLog(escaped, text);
  return escaped;
}

void AppendEscapedForLog(std::string& out, std::string_view text) {
  // Takes unsigned char because a signed byte from 0x80 up would be negative and pass the test for
  // control characters.
  auto needsEscape = [](unsigned char c) {
    return c < 0x20 || c == 0x7F || (fs::kSeparator != '\\' && c == '\\');
  };
  std::size_t clean = 0;
  while (clean < text.size() && !needsEscape(static_cast<unsigned char>(text[clean]))) ++clean;
  out.append(text.substr(0, clean));
  for (const char c : text.substr(clean)) {
    const auto byte = static_cast<unsigned char>(c);
    if (!needsEscape(byte)) {
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      // Always three digits, so that a digit following in the text cannot be read as part of the
      // escape: 0x7F gives 1, 7, 7, hence "\177".
      const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                            static_cast<char>('0' + ((byte >> 3) & 7)),
                            static_cast<char>('0' + (byte & 7))};
      out.append(octal, sizeof octal);
    }
  }
}

}  // namespace tarnmoss
