#include "cli/output.h"

#include "engine/text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/console_win32.h"
#include "platform/wide_text.h"
#endif

namespace tarnmoss::cli {

namespace {

#ifdef _WIN32
// The console behind the stream, if it goes to one: it takes Unicode, not bytes. Asked once per
// stream, as each question is a round trip to the console.
HANDLE ConsoleOf(std::FILE* out) {
  const auto ask = [](DWORD stream) {
    const HANDLE handle = GetStdHandle(stream);
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) ? handle : nullptr;
  };
  static const HANDLE output = ask(STD_OUTPUT_HANDLE);
  static const HANDLE error = ask(STD_ERROR_HANDLE);
  return out == stdout ? output : out == stderr ? error : nullptr;
}

// Text the console behind standard output did not take: lost, as a failed write to a file is.
bool consoleLost = false;
#endif

void WriteBytes(std::FILE* out, std::string_view bytes) {
#ifdef _WIN32
  if (const HANDLE console = ConsoleOf(out)) {
    std::fflush(out);
    if (!console::WriteAll(console, wide::FromUtf8(bytes)) && out == stdout) consoleLost = true;
    return;
  }
#endif
  std::fwrite(bytes.data(), 1, bytes.size(), out);
}

}  // namespace

void PrepareStdout() {
  // Static, because stdout uses the buffer until the program ends.
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
#ifdef _WIN32
  // In text mode the CR LF already in the text would come out as CR CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

void WriteLogText(std::FILE* out, std::string_view text) {
#ifdef _WIN32
  WriteBytes(out, text);
#else
  // "a\r\nb" goes out as "a", LF, then "b" after the loop; a lone CR or LF passes unchanged.
  for (std::size_t crlf = text.find("\r\n"); crlf != std::string_view::npos;
       crlf = text.find("\r\n")) {
    WriteBytes(out, text.substr(0, crlf));
    std::fputc('\n', out);
    text.remove_prefix(crlf + 2);
  }
  WriteBytes(out, text);
#endif
}

void WriteOwnText(std::FILE* out, std::string_view text) {
#ifdef _WIN32
  WriteBytes(out, EncodeTextMode(text));
#else
  WriteBytes(out, text);
#endif
}

bool FinishStdout() {
  bool kept = std::fflush(stdout) == 0 && !std::ferror(stdout);
#ifdef _WIN32
  kept = kept && !consoleLost;
#endif
  if (kept) return true;
  WriteOwnText(stderr, "tarnmoss-cli: cannot write to standard output\n");
  return false;
}

std::optional<std::string> BindingFromArgument(const std::string& argument) {
#ifdef _WIN32
  return wide::ToAnsi(wide::FromUtf8(argument));
#else
  return argument;
#endif
}

std::string BindingForDisplay(const std::string& binding) {
#ifdef _WIN32
  return wide::ToUtf8(wide::FromAnsi(binding));
#else
  return binding;
#endif
}

}  // namespace tarnmoss::cli
