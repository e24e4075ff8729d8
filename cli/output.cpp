#include "cli/output.h"

#include "engine/text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace tarnmoss::cli {

namespace {

void WriteBytes(std::FILE* out, std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), out);
}

}  // namespace

void PrepareStdout() {
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

void WriteLogText(std::FILE* out, std::string_view text) {
#ifdef _WIN32
  WriteBytes(out, text);
#else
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
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fputs("tarnmoss-cli: cannot write to standard output\n", stderr);
  return false;
}

}  // namespace tarnmoss::cli
