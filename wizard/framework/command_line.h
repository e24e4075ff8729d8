#pragma once
// The program's command line as the shell and scripts pass it paths.

#include <string>
#include <string_view>
#include <vector>

namespace fw {

// The arguments after the program's name. Blanks and tabs part them; a quoted part takes its
// blanks in. A backslash is a backslash, as no path holds a quote: the C runtime's rule would
// read "D:\" as D:" and run it into the next argument.
std::vector<std::wstring> CommandLineArguments(std::wstring_view commandLine);

}  // namespace fw
