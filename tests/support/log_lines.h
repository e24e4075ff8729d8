#pragma once
// A run's log read back line by line: the runs end each line with CR LF, all but the last.

#include <string>
#include <vector>

namespace tarnmoss::testing {

// The text split after each CR LF; a last line without one is a line too.
std::vector<std::string> Lines(const std::string& text);

// The CR LF lines of a text, sorted, the text after the last CR LF last of all unless empty:
// a scan meets entries in the file system's order, which differs between platforms.
std::vector<std::string> SortedLines(const std::string& text);

std::string ExaminingLine(const std::string& path);

// A verdict word with its colon ("Deleted:") and the path, as one log line without CR LF.
std::string VerdictLine(const std::string& verdict, const std::string& path);

}  // namespace tarnmoss::testing
