// Checks the first-line decoder and the trim against what a text-mode read can give, and that
// every binding such a read gives is read as a CVSROOT and spelt back byte for byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/cvsroot.h"
#include "engine/text.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsCrOfCrLf(std::string_view raw, std::size_t i) {
  return raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n';
}

void CheckDecodedLine(std::string_view raw, const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    Require(line[i] != '\0' && line[i] != '\x1a');
    Require(line[i] != '\n' || i + 1 == line.size());
  }
  // Walk the raw bytes: the line takes them in order and drops only CRs that pair with an LF.
  std::size_t at = 0;
  for (const char c : line) {
    while (at < raw.size() && IsCrOfCrLf(raw, at)) ++at;
    Require(at < raw.size() && raw[at] == c);
    ++at;
  }
  // So a CR kept before the final LF was itself followed by another CR ("\r\r\n").
  if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n')
    Require(at >= 3 && raw[at - 3] == '\r' && raw[at - 2] == '\r');
  // The line stops only at its LF, at a NUL or Ctrl-Z, or at the end of the bytes.
  if (line.empty() || line.back() != '\n') {
    while (at < raw.size() && IsCrOfCrLf(raw, at)) ++at;
    Require(at == raw.size() || raw[at] == '\0' || raw[at] == '\x1a');
  }
}

void CheckTrim(const std::string& text) {
  const std::string trimmed = tarnmoss::TrimTrailingSpace(text);
  Require(text.compare(0, trimmed.size(), trimmed) == 0);
  Require(trimmed.empty() || !IsSpace(trimmed.back()));
  for (std::size_t i = trimmed.size(); i < text.size(); ++i) Require(IsSpace(text[i]));
  Require(tarnmoss::TrimTrailingSpace(trimmed) == trimmed);
}

// Whatever a Root file holds, its fields give it back, and its directory lies within its path.
void CheckCvsroot(const std::string& binding) {
  for (const tarnmoss::PathRules rules :
       {tarnmoss::PathRules::kPosix, tarnmoss::PathRules::kWindows}) {
    const tarnmoss::Cvsroot root = tarnmoss::ReadCvsroot(binding, rules);
    Require(tarnmoss::CvsrootText(root) == binding);
    const std::string directory = tarnmoss::RepositoryDirectory(root, rules);
    Require(root.path.compare(0, directory.size(), directory) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string line = tarnmoss::DecodeFirstLine(raw);
  CheckDecodedLine(raw, line);
  CheckTrim(line);
  CheckTrim(std::string(raw));
  CheckCvsroot(line);

  // What the rewrite writes reads back as its first line when it holds no byte a read treats
  // specially.
  if (raw.find_first_of(std::string_view("\r\0\x1a", 3)) == std::string_view::npos) {
    const std::size_t lf = raw.find('\n');
    const std::string_view expected = lf == std::string_view::npos ? raw : raw.substr(0, lf + 1);
    Require(tarnmoss::DecodeFirstLine(tarnmoss::EncodeTextMode(raw)) == expected);
  }
  return 0;
}
