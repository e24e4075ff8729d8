#pragma once
// Rebinding by field, as a server move needs it: fields of every binding that holds the old
// values are replaced, and every other field stays as that binding spells it.

#include <string>
#include <string_view>
#include <vector>

#include "engine/cvsroot.h"

namespace tarnmoss {

enum class CvsrootField { kMethod, kUser, kHost, kPort, kPath };

// A binding whose field holds `from` gets `to` there.
struct FieldReplacement {
  CvsrootField field;
  std::string from;
  std::string to;
};
using FieldReplacements = std::vector<FieldReplacement>;

// Why no binding CVS reads can hold the value in the field, as the words that follow "is"
// ("no host name CVS takes"); empty when one can. An empty user or port stands for none.
std::string FieldValueProblem(CvsrootField field, std::string_view value,
                              PathRules rules = kHostPathRules);

// The values a replacement replaces (kOld) or puts in their place (kNew).
enum class FieldValues { kOld, kNew };

// Whether the binding holds the values in every field: the method CVS takes it for, named in
// any case; the user exactly; the host in any case, as DNS compares names; the port by its
// number; the path itself or a folder above it. An empty user or port matches a binding
// without one. A local or fork binding has no user, host or port to match.
bool HoldsEveryField(const Cvsroot& root, const FieldReplacements& fields, FieldValues values,
                     PathRules rules = kHostPathRules);

// The binding with the values of each field replaced by the other side's: what the move makes
// of it (kOld), or what it was before (kNew). A path keeps what follows the replaced folder as
// the binding spells it; an empty new user or port drops it; a field whose two values are the
// same is left as the binding spells it.
Cvsroot ReplaceFields(Cvsroot root, const FieldReplacements& fields, FieldValues replaced,
                      PathRules rules = kHostPathRules);

// Whether two bindings read as the same fields, so that a text reads back as what made it.
bool SameFields(const Cvsroot& a, const Cvsroot& b);

// Whether the new path lies inside the old one (/cvs to /cvs/new): then a binding below it
// holds the old path and the new alike.
bool NewPathInsideOld(const FieldReplacements& fields, PathRules rules = kHostPathRules);

}  // namespace tarnmoss
