#pragma once
// Standard output and error of tarnmoss-cli: one big buffer, the platform's line ends, and on
// Windows Unicode to a console and UTF-8 to anything else.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace tarnmoss::cli {

// Gives stdout a large buffer, so that a log of many thousand lines costs few writes,
// and on Windows puts it in binary mode, so that CR LF is written as it comes.
void PrepareStdout();

// Writes log text, whose lines end in CR LF; on POSIX each CR LF is written as LF.
void WriteLogText(std::FILE* out, std::string_view text);

// Writes the program's own text, whose lines end in LF; on Windows each LF is written as CR LF.
void WriteOwnText(std::FILE* out, std::string_view text);

// Flushes stdout; false, with a message on stderr, when anything written was lost.
bool FinishStdout();

// A binding typed on the command line as Root files hold it: in the ANSI code page on Windows.
// Nothing when that code page cannot hold one of its characters.
std::optional<std::string> BindingFromArgument(const std::string& argument);

// A binding as a Root file holds it, as the program's output shows it.
std::string BindingForDisplay(const std::string& binding);

}  // namespace tarnmoss::cli
