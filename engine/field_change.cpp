#include "engine/field_change.h"

#include <optional>

#include "engine/text.h"

namespace tarnmoss {

namespace {

const std::string& Value(const FieldReplacement& replacement, FieldValues values) {
  return values == FieldValues::kOld ? replacement.from : replacement.to;
}

bool IsLocal(const Cvsroot& root) {
  return root.access == CvsAccess::kLocal || root.access == CvsAccess::kFork;
}

long PortNumber(std::string_view port) {
  long number = 0;
  for (const char c : port) number = number * 10 + (c - '0');
  return number;
}

bool HoldsPort(const Cvsroot& root, const std::string& port) {
  const bool none = !root.port || root.port->empty();
  if (port.empty() || none) return port.empty() && none;
  return IsCvsPort(*root.port) && PortNumber(*root.port) == PortNumber(port);
}

// A path as a folder below it continues it: its directory without the separator of a root
// ("/" gives "", "c:\" gives "c:").
std::string PathBase(std::string_view path, PathRules rules) {
  std::string base = PathDirectory(std::string(path), rules);
  if (!base.empty() && IsPathSeparator(base.back(), rules)) base.pop_back();
  return base;
}

// What follows the base in a path that is the base or lies below it; separators compare alike
// where the rules take either.
std::optional<std::string_view> TailBelow(std::string_view path, std::string_view base,
                                          PathRules rules) {
  if (path.empty() || path.size() < base.size()) return std::nullopt;
  for (std::size_t i = 0; i < base.size(); ++i) {
    const bool separators = IsPathSeparator(path[i], rules) && IsPathSeparator(base[i], rules);
    if (path[i] != base[i] && !separators) return std::nullopt;
  }
  const std::string_view tail = path.substr(base.size());
  if (!tail.empty() && !IsPathSeparator(tail.front(), rules)) return std::nullopt;
  return tail;
}

bool Holds(const Cvsroot& root, const FieldReplacement& replacement, FieldValues values,
           PathRules rules) {
  const std::string& value = Value(replacement, values);
  switch (replacement.field) {
    case CvsrootField::kMethod:
      return AccessNamed(value) == root.access;
    case CvsrootField::kUser:
      return !IsLocal(root) && root.user.value_or(std::string()) == value;
    case CvsrootField::kHost:
      return !IsLocal(root) && EqualsIgnoringCase(root.host, value);
    case CvsrootField::kPort:
      return !IsLocal(root) && HoldsPort(root, value);
    case CvsrootField::kPath:
      return TailBelow(root.path, PathBase(value, rules), rules).has_value();
  }
  return false;
}

void Replace(Cvsroot& root, const FieldReplacement& replacement, FieldValues replaced,
             PathRules rules) {
  const std::string& value =
      Value(replacement, replaced == FieldValues::kOld ? FieldValues::kNew : FieldValues::kOld);
  switch (replacement.field) {
    case CvsrootField::kMethod:
      // A binding without a method gets one; its options stay behind it.
      root.method = value;
      root.methodClosed = true;
      root.access = AccessNamed(value);
      break;
    case CvsrootField::kUser:
      // Without a user, a password still needs its '@'.
      if (value.empty() && !root.password)
        root.user.reset();
      else
        root.user = value;
      break;
    case CvsrootField::kHost:
      root.host = value;
      break;
    case CvsrootField::kPort:
      // CVS 1.11 wants the ':' before the path that CVS 1.12 makes optional: it stays.
      if (!value.empty() || root.port) root.port = value;
      break;
    case CvsrootField::kPath: {
      const std::optional<std::string_view> tail =
          TailBelow(root.path, PathBase(Value(replacement, replaced), rules), rules);
      if (!tail) break;
      root.path = tail->empty() ? PathDirectory(value, rules)
                                : PathBase(value, rules) + std::string(*tail);
      break;
    }
  }
}

}  // namespace

std::string FieldValueProblem(CvsrootField field, std::string_view value, PathRules rules) {
  if (value.find_first_of(std::string_view("\r\n\0\x1a", 4)) != std::string_view::npos)
    return "no value a Root file can hold: a line break, NUL or Ctrl-Z ends its binding";
  switch (field) {
    case CvsrootField::kMethod:
      // A ':' or ';' would end the method's name early.
      if (AccessNamed(value) == CvsAccess::kUnknown ||
          value.find_first_of(":;") != std::string_view::npos)
        return "no method CVS knows";
      break;
    case CvsrootField::kUser:
      if (value.find_first_of("@:/") != std::string_view::npos)
        return "no user name a CVSROOT can hold: '@', ':' and '/' end it";
      break;
    case CvsrootField::kHost:
      if (!IsCvsHostName(value)) return "no host name CVS takes";
      break;
    case CvsrootField::kPort:
      if (!value.empty() && !IsCvsPort(value))
        return "no port CVS takes: a number from 1 to 65535, or nothing for none";
      break;
    case CvsrootField::kPath:
      if (!IsAbsolutePath(value, rules)) return "no absolute path";
      break;
  }
  return std::string();
}

bool HoldsEveryField(const Cvsroot& root, const FieldReplacements& fields, FieldValues values,
                     PathRules rules) {
  for (const FieldReplacement& replacement : fields)
    if (!Holds(root, replacement, values, rules)) return false;
  return true;
}

Cvsroot ReplaceFields(Cvsroot root, const FieldReplacements& fields, FieldValues replaced,
                      PathRules rules) {
  // A field given with its own value only chooses the bindings; each keeps its spelling of it
  // (a binding without a method keeps none).
  for (const FieldReplacement& replacement : fields)
    if (replacement.from != replacement.to) Replace(root, replacement, replaced, rules);
  return root;
}

bool SameFields(const Cvsroot& a, const Cvsroot& b) {
  return a.method == b.method && a.options == b.options && a.methodClosed == b.methodClosed &&
         a.user == b.user && a.password == b.password && a.host == b.host && a.port == b.port &&
         a.path == b.path && a.access == b.access;
}

bool NewPathInsideOld(const FieldReplacements& fields, PathRules rules) {
  for (const FieldReplacement& replacement : fields) {
    if (replacement.field != CvsrootField::kPath) continue;
    const std::string newDirectory = PathDirectory(replacement.to, rules);
    const std::optional<std::string_view> tail =
        TailBelow(newDirectory, PathBase(replacement.from, rules), rules);
    return tail && !tail->empty();
  }
  return false;
}

}  // namespace tarnmoss
