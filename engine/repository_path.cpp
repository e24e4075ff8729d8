/*
 * Swaps a leading repository path for another, after checking that the content is absolute and
 * that the match ends at a path or line boundary.
 */
#include "engine/repository_path.h"

namespace tarnmoss {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsLocalPath(std::string_view text) {
  return (!text.empty() && IsSeparator(text[0])) ||
         (text.size() >= 3 && text[1] == ':' && IsSeparator(text[2]));
}

// The path itself or a folder below it, not a longer name that starts the same.
bool NamesPathOrBelow(std::string_view content, std::string_view path) {
  // An empty path would otherwise match any absolute content; the comparison is exact, letter case
  // and slash direction included.
  if (path.empty() || !IsLocalPath(content) || content.compare(0, path.size(), path) != 0)
    return false;
  const std::string_view tail = content.substr(path.size());
  return tail.empty() || IsSeparator(tail[0]) || tail[0] == '\n' || tail[0] == '\r';
}

}  // namespace

std::optional<RepositoryMove> MovedRepository(std::string_view content, std::string_view oldPath,
                                              std::string_view newPath) {
  if (!NamesPathOrBelow(content, oldPath)) return std::nullopt;
  // With /cvs moving to /cvs/main, /cvs/main/lib becomes /cvs/main/main/lib and is flagged, since
  // it could already be the moved /cvs/lib.
  return RepositoryMove{std::string(newPath) + std::string(content.substr(oldPath.size())),
                        NamesPathOrBelow(content, newPath)};
}

}  // namespace tarnmoss
