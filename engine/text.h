#pragma once
// Byte-string helpers shared by the engine and its front ends.

#include <string>
#include <string_view>

namespace tarnmoss {

// Folds only the ASCII letters, as the C runtime does when no locale is set.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Whether two entry names name the same entry: without regard to case (ASCII letters) on
// Windows, whose file systems ignore it, and exactly elsewhere.
bool SameEntryName(std::string_view a, std::string_view b);

// Drops trailing space, TAB, LF, VT, FF and CR.
std::string TrimTrailingSpace(std::string text);

// Removes trailing path separators, one at a time.
std::string StripTrailingSeparators(std::string path);

// The first line of raw file bytes as a text-mode read gives it: CR LF becomes LF,
// a lone CR stays, Ctrl-Z ends the text, a NUL ends the line; the LF is kept.
std::string DecodeFirstLine(std::string_view raw);

// LF becomes CR LF, as a text-mode write does.
std::string EncodeTextMode(std::string_view text);

// A name or binding as the log shows it: control characters escaped ("\n", "\t", "\033"),
// so that no name can break a log line or forge one. On POSIX a backslash, which is no
// separator there, is doubled, so that an escape is never mistaken for a name's own text.
std::string EscapeForLog(std::string_view text);
// The same, appended to a text.
void AppendEscapedForLog(std::string& out, std::string_view text);

}  // namespace tarnmoss
