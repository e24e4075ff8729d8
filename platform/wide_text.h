#pragma once
// Texts between the engine's bytes and Windows' UTF-16. Names travel as UTF-8 (unpaired
// surrogates, which Windows names may hold, as their three-byte forms, so every name comes
// back exactly); bindings stay in the ANSI code page, as Root files hold them.

#ifdef _WIN32

#include <optional>
#include <string>
#include <string_view>

namespace tarnmoss::wide {

std::wstring FromUtf8(std::string_view text);
std::string ToUtf8(std::wstring_view text);

// Bytes of the ANSI code page as UTF-16.
std::wstring FromAnsi(std::string_view text);
// Nothing when a character has no exact form in the ANSI code page: never a silent "?".
std::optional<std::string> ToAnsi(std::wstring_view text);

}  // namespace tarnmoss::wide

#endif
