/*
 * Splits the text in one pass whose only state is whether it is inside quotes, then drops the
 * first word.
 */
#include "wizard/framework/command_line.h"

namespace fw {

std::vector<std::wstring> CommandLineArguments(std::wstring_view commandLine) {
  std::vector<std::wstring> words;
  size_t at = 0;
  while (true) {
    while (at < commandLine.size() && (commandLine[at] == L' ' || commandLine[at] == L'\t')) ++at;
    if (at == commandLine.size()) break;
    std::wstring word;
    bool quoted = false;
    for (; at < commandLine.size(); ++at) {
      const wchar_t c = commandLine[at];
      if (c == L'"')
        quoted = !quoted;
      else if (!quoted && (c == L' ' || c == L'\t'))
        break;
      else
        word += c;
    }
    // An empty word is kept too, so a bare pair of quotes gives an empty argument.
    words.push_back(std::move(word));
  }
  // The first word is the program's name.
  if (!words.empty()) words.erase(words.begin());
  return words;
}

}  // namespace fw
