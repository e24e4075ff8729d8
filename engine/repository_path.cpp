#include "engine/repository_path.h"

#include "engine/text.h"

namespace tarnmoss {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsLocalPath(std::string_view text) {
  return (!text.empty() && IsSeparator(text[0])) ||
         (text.size() >= 3 && text[1] == ':' && IsSeparator(text[2]));
}

// "/cvs/repo/" and "/cvs/repo" name one repository; a root ("/", "C:\\") stays whole.
std::string WithoutTrailingSeparators(std::string_view path) {
  const std::size_t rootLength = path.size() >= 3 && path[1] == ':' ? 3 : 1;
  while (path.size() > rootLength && IsSeparator(path.back())) path.remove_suffix(1);
  return std::string(path);
}

// The path itself or a folder below it, not a longer name that starts the same.
bool NamesPathOrBelow(std::string_view content, std::string_view path) {
  if (path.empty() || !IsLocalPath(content) || content.compare(0, path.size(), path) != 0)
    return false;
  const std::string_view tail = content.substr(path.size());
  return tail.empty() || IsSeparator(tail[0]) || tail[0] == '\n' || tail[0] == '\r';
}

}  // namespace

std::string RepositoryPath(std::string_view binding) {
  const std::string trimmed = TrimTrailingSpace(std::string(binding));
  std::string_view rest = trimmed;
  if (!rest.empty() && rest[0] == ':') {
    const std::size_t end = rest.find(':', 1);
    if (end == std::string_view::npos) return std::string();
    // ":method;option=value:" names the method before its options.
    const std::string_view method = rest.substr(1, std::min(rest.find(';', 1), end) - 1);
    rest.remove_prefix(end + 1);
    if (EqualsIgnoringCase(method, "local") || EqualsIgnoringCase(method, "fork"))
      return WithoutTrailingSeparators(rest);
  } else if (IsLocalPath(rest)) {
    return WithoutTrailingSeparators(rest);
  }
  // [user[:password]@]host[:port][:]/path
  const std::size_t at = rest.find('@');
  const std::size_t slash = rest.find('/', at == std::string_view::npos ? 0 : at);
  return slash == std::string_view::npos ? std::string()
                                         : WithoutTrailingSeparators(rest.substr(slash));
}

std::optional<RepositoryMove> MovedRepository(std::string_view content, std::string_view oldPath,
                                              std::string_view newPath) {
  if (!NamesPathOrBelow(content, oldPath)) return std::nullopt;
  return RepositoryMove{std::string(newPath) + std::string(content.substr(oldPath.size())),
                        NamesPathOrBelow(content, newPath)};
}

}  // namespace tarnmoss
