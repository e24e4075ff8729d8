#pragma once
// What a path typed by a user means on Windows, in the "\\?\" form that every file call here
// takes, so that the system rewrites nothing after this point.

#include <string>

namespace tarnmoss::fs {

// The "\\?\" form of a typed path, as the system resolves it (GetFullPathNameW): relative to the
// current folder; "C:" and "C:work" relative to drive C's current folder; "." and ".." steps
// folded, "/" taken as "\", trailing dots and spaces dropped where the system drops them. A path
// already in the "\\?\" or "\\.\" form is taken as it is. No trailing separator but a root's.
// Empty when the system cannot resolve the path.
std::wstring SuperPath(const std::string& typed);

}  // namespace tarnmoss::fs
