#pragma once
// A CVSROOT read as CVS reads it (CVS 1.12.13 as Debian builds it): its fields as the root
// spells them, the access method CVS takes it for, and CVS's own message when it refuses it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnmoss {

// Where CVS finds separators and absolute paths: on Windows a backslash separates too, and an
// absolute path may stand after a drive ("c:\cvs", "c:/cvs").
enum class PathRules { kPosix, kWindows };
#ifdef _WIN32
inline constexpr PathRules kHostPathRules = PathRules::kWindows;
#else
inline constexpr PathRules kHostPathRules = PathRules::kPosix;
#endif

// The access methods CVS knows; kUnknown for a method it does not.
enum class CvsAccess {
  kUnknown,
  kLocal,
  kFork,
  kExt,
  kExtssh,
  kServer,
  kPserver,
  kGserver,
  kKserver,
};

struct Cvsroot {
  // The fields as the root spells them, case and empty parts included; CvsrootText joins them
  // back into the root byte for byte, so that one may be replaced and the rest kept.
  // Between the leading ':' and the first ';' or ':'; none when the root has no leading ':'.
  std::optional<std::string> method;
  // What follows the method up to its closing ':', each option with its ';' (";proxy=p").
  std::string options;
  // The ':' that ends method and options; missing only in a root CVS refuses for it.
  bool methodClosed = true;
  // Before the first '@' of the part ahead of the path (none without an '@'), and after a ':'
  // in it the password (none without that ':').
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::string host;
  // After a ':' behind the host: "" for the ':' alone (":ext:host:/cvs"), none without it.
  std::optional<std::string> port;
  // From the first '/' on; with local and fork all that follows the method. A drive after the
  // host's ':' (":pserver:u@h:c:/cvs", as CVSNT writes it) belongs to the path.
  std::string path;
  // The LF that ended the root's line in a Root file, or nothing.
  std::string lineEnd;

  // The method CVS takes: without one, ext when the root holds a '/' but does not start with
  // one, local otherwise.
  CvsAccess access = CvsAccess::kUnknown;
  // CVS's message when it refuses the root (its lines joined by blanks); empty when it takes it.
  std::string problem;
};

// A method option, name and value as spelt ("CVS_RSH=ssh").
struct MethodOption {
  std::string name;
  std::optional<std::string> value;  // none without a '='
};

// Reads a binding: a CVSROOT, or a Root file's first line with its line end.
Cvsroot ReadCvsroot(std::string_view binding, PathRules rules = kHostPathRules);

// RepositoryDirectory(ReadCvsroot(binding, rules)), without CVS's checks: the path from the
// first '/' after the method, or the whole of a ":local:", ":fork:" or plain path, without
// trailing separators. Empty when the binding names none.
std::string CvsrootDirectory(std::string_view binding, PathRules rules = kHostPathRules);

// The binding the fields spell, line end included.
std::string CvsrootText(const Cvsroot& root);

// The method's options in their order; empty parts, which CVS passes over, left out.
std::vector<MethodOption> MethodOptions(const Cvsroot& root);

// The repository's directory as CVS names it: the path without trailing separators (a root
// such as "/" stays) or a final "/.". Empty when the root names no path.
std::string RepositoryDirectory(const Cvsroot& root, PathRules rules = kHostPathRules);
// The same of a path alone.
std::string PathDirectory(std::string path, PathRules rules = kHostPathRules);

// The method CVS takes a method's name for, in any case ("ext=PROGRAM" too); kUnknown for a
// name it does not know.
CvsAccess AccessNamed(std::string_view name);
// A host name as CVS takes it: DNS labels of letters, digits and inner hyphens.
bool IsCvsHostName(std::string_view host);
// A port as CVS takes it: decimal digits from 1 to 65535.
bool IsCvsPort(std::string_view port);
bool IsPathSeparator(char c, PathRules rules = kHostPathRules);
// Absolute as CVS reads a path: from a separator, on Windows also after a drive.
bool IsAbsolutePath(std::string_view path, PathRules rules = kHostPathRules);

// The binding as it may be shown: a password it holds reads "****", the rest byte for byte, so
// that no list or message of bindings shows a secret in the clear.
std::string PasswordMasked(std::string_view binding);

}  // namespace tarnmoss
