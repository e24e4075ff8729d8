#pragma once
// The log goes into the box in whole lines: a line cut in two would be laid out twice.

#include <cstddef>
#include <string>

// Removes and returns the start of the text: whole lines of at most maxBytes together, or the
// first line when it alone is longer; the whole text when it fits or holds no line end.
std::string TakeWholeLines(std::string& text, std::size_t maxBytes);
