#pragma once
// Unicode text to a Windows console.

#include <windows.h>

#include <cstddef>
#include <string_view>

namespace tarnmoss::console {

// What one console write takes at most: WriteConsoleW fails "if the total size of the specified
// number of characters exceeds the available heap", which older consoles keep small.
constexpr std::size_t kPieceLength = 8192;

// How much of the text goes in the next piece of at most `most` characters (2 or more): never the
// first half of a surrogate pair without its second.
std::size_t PieceLength(std::wstring_view text, std::size_t most);

// Writes the whole text in pieces; false when the console took less than all of it.
bool WriteAll(HANDLE console, std::wstring_view text);

}  // namespace tarnmoss::console
