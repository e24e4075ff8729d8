/*
 * Cuts a log's text into lines at CR LF and builds single expected lines that carry no line end.
 * SortedLines asks the whole text whether its last piece was ended, since the pieces from Lines no
 * longer show it.
 */
#include "tests/support/log_lines.h"

#include <algorithm>

namespace tarnmoss::testing {

namespace {

bool EndsWithLineEnd(const std::string& text) {
  return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

}  // namespace

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines = Lines(text);
  const bool unendedLast = !lines.empty() && !EndsWithLineEnd(text);
  // "b\r\na\r\nend" gives a, b, end: the range stops before the unended piece.
  std::sort(lines.begin(), lines.end() - (unendedLast ? 1 : 0));
  return lines;
}

std::string ExaminingLine(const std::string& path) { return "Examining folder:\t" + path; }

std::string VerdictLine(const std::string& verdict, const std::string& path) {
  return "\t" + verdict + "\t" + path;
}

}  // namespace tarnmoss::testing
