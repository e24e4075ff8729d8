#include "engine/root_file.h"

#include <cstring>

#include "engine/text.h"
#include "platform/fs.h"

namespace tarnmoss {

namespace {

// A text-mode first line ends at the first raw LF, NUL or Ctrl-Z, so nothing past it is read.
bool EndsFirstLine(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] == '\n' || data[i] == '\0' || data[i] == '\x1a') return true;
  return false;
}

}  // namespace

std::optional<std::string> ReadFirstLine(const std::string& path) {
  fs::File file(path, fs::File::Mode::kRead);
  if (!file.IsOpen()) return std::nullopt;
  std::string raw;
  char chunk[512];
  for (;;) {
    const long long got = file.Read(chunk, sizeof chunk);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    raw.append(chunk, static_cast<std::size_t>(got));
    if (EndsFirstLine(chunk, static_cast<std::size_t>(got))) break;
  }
  return DecodeFirstLine(raw);
}

bool WriteRootFile(const std::string& path, const std::string& text) {
  if (fs::IsReadOnly(path)) {
    if (!fs::ClearAttributes(path)) return false;
  } else if (fs::IsHiddenOrSystem(path)) {
    return false;
  }
  fs::File file(path, fs::File::Mode::kTruncateExisting);
  if (!file.IsOpen()) return false;
  const std::string encoded = EncodeTextMode(text);
  const bool written = file.WriteAll(encoded.data(), encoded.size());
  return file.Close() && written;
}

void RebindRootFile(JobRecord& job, ProgressLog& log, const std::string& path) {
  if (fs::ExceedsPathLimit(path) || !fs::PathExists(path)) return;
  const std::optional<std::string> firstLine = ReadFirstLine(path);
  std::string verdict;
  if (!firstLine) {
    verdict = "\tError:";
    ++job.errorCount;
  } else if (*firstLine != job.currentRoot) {
    verdict = "\tSkipped:";
    ++job.skippedCount;
  } else if (WriteRootFile(path, job.newRoot)) {
    verdict = "\tModified:";
    ++job.changedCount;
  } else {
    verdict = "\tError:";
    ++job.errorCount;
  }
  log.Append(verdict + "\t" + path + "\r\n");
}

}  // namespace tarnmoss
