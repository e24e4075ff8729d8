#pragma once
// The CVS/Repository files that name folders below a binding's repository path (CvsrootDirectory).

#include <optional>
#include <string>
#include <string_view>

namespace tarnmoss {

struct RepositoryMove {
  // The content with the old path replaced by the new one.
  std::string moved;
  // The first line lies below both paths (one lies inside the other): it reads the same before
  // and after a move, so the content alone cannot tell whether it has moved already.
  bool belowBoth = false;
};

// A Repository file's raw content with the old repository path, at its start, replaced by the
// new one; everything after the path (its line end, any later line) is kept byte for byte.
// Nothing when the first line is not the old path or a folder below it.
std::optional<RepositoryMove> MovedRepository(std::string_view content, std::string_view oldPath,
                                              std::string_view newPath);

}  // namespace tarnmoss
