#pragma once
// Standard output of tarnmoss-cli: one big buffer, and the platform's line ends.

#include <cstdio>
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

}  // namespace tarnmoss::cli
