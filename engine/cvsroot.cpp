#include "engine/cvsroot.h"

#include <array>
#include <utility>

#include "engine/text.h"

namespace tarnmoss {

namespace {

constexpr auto npos = std::string_view::npos;

// What Windows' CVS skips before it looks at a path's first separator: any "x:".
std::size_t DriveLength(std::string_view path, PathRules rules) {
  return rules == PathRules::kWindows && path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// Debian's CVS takes host names of DNS labels only: letters, digits and inner hyphens, at most
// 63 to a label and 255 in all, one final dot allowed.
bool IsCvsHostName(std::string_view host) {
  if (host.size() > 256) return false;
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty() || host.size() > 255) return false;
  std::size_t labelStart = 0;
  for (;;) {
    std::size_t end = labelStart;
    while (end < host.size() && (IsAsciiAlnum(host[end]) || host[end] == '-')) ++end;
    const std::string_view label = host.substr(labelStart, end - labelStart);
    if (label.empty() || label.size() > 63 || !IsAsciiAlnum(label.front()) ||
        !IsAsciiAlnum(label.back()))
      return false;
    if (end == host.size()) return true;
    if (host[end] != '.') return false;
    labelStart = end + 1;
  }
}

bool IsCvsPort(std::string_view text) {
  if (!IsDigits(text)) return false;
  long value = 0;
  for (const char c : text) {
    value = value * 10 + (c - '0');
    if (value > 65535) return false;
  }
  return value > 0;
}

bool IsPathSeparator(char c, PathRules rules) {
  return c == '/' || (rules == PathRules::kWindows && c == '\\');
}

bool IsAbsolutePath(std::string_view path, PathRules rules) {
  const std::size_t drive = DriveLength(path, rules);
  return drive < path.size() && IsPathSeparator(path[drive], rules);
}

CvsAccess AccessNamed(std::string_view name) {
  static const std::array<std::pair<const char*, CvsAccess>, 8> kMethods = {{
      {"local", CvsAccess::kLocal},
      {"pserver", CvsAccess::kPserver},
      {"kserver", CvsAccess::kKserver},
      {"gserver", CvsAccess::kGserver},
      {"server", CvsAccess::kServer},
      {"extssh", CvsAccess::kExtssh},
      {"ext", CvsAccess::kExt},
      {"fork", CvsAccess::kFork},
  }};
  // Debian's "ext=PROGRAM" runs PROGRAM for ext; only its lower-case spelling is known.
  if (name.compare(0, 4, "ext=") == 0) return CvsAccess::kExt;
  for (const auto& [method, access] : kMethods)
    if (EqualsIgnoringCase(name, method)) return access;
  return CvsAccess::kUnknown;
}

namespace {

// The pieces of ":method;option;option:" between its colons, as CVS's strtok finds them: empty
// ones passed over, so the first is the method CVS reads.
std::vector<std::string_view> MethodPieces(std::string_view methodText) {
  std::vector<std::string_view> pieces;
  while (!methodText.empty()) {
    const std::size_t end = methodText.find(';');
    if (end != 0) pieces.push_back(methodText.substr(0, end));
    if (end == npos) break;
    methodText.remove_prefix(end + 1);
  }
  return pieces;
}

const char* MethodWord(CvsAccess access) {
  return access == CvsAccess::kLocal ? "local" : "fork";
}

// Splits what follows the method of a remote root into its fields, as CVS does: at the first
// '/' the path begins, so '@' and ':' stand freely in it; before it the first '@' ends the user
// part, a ':' in that starts the password, and a ':' after the host the port. Returns the port
// as CVS reads it, a drive included.
std::string_view SplitRemote(std::string_view rest, Cvsroot& root) {
  const std::size_t slash = rest.find('/');
  std::string_view head = rest.substr(0, slash);
  if (slash != npos) root.path = std::string(rest.substr(slash));
  const std::size_t at = head.find('@');
  if (at != npos) {
    const std::string_view userPart = head.substr(0, at);
    const std::size_t colon = userPart.find(':');
    root.user = std::string(userPart.substr(0, colon));
    if (colon != npos) root.password = std::string(userPart.substr(colon + 1));
    head.remove_prefix(at + 1);
  }
  const std::size_t colon = head.find(':');
  root.host = std::string(head.substr(0, colon));
  if (colon == npos) return {};
  const std::string_view port = head.substr(colon + 1);
  // CVSNT's drive after the host's ':' is the path's, not a port.
  const bool drive = slash != npos && port.size() == 2 && port[1] == ':' &&
                     ((port[0] >= 'a' && port[0] <= 'z') || (port[0] >= 'A' && port[0] <= 'Z'));
  root.port = std::string(drive ? std::string_view() : port);
  if (drive) root.path.insert(0, port);
  return port;
}

// CVS's first objection to the root, in the order CVS checks, or nothing. portText is the port
// as CVS reads it.
std::string Problem(const Cvsroot& root, std::string_view portText, std::string_view methodName,
                    PathRules rules) {
  if (root.access == CvsAccess::kUnknown)
    return "Unknown method (`" + std::string(methodName) + "') in CVSROOT.";
  bool proxy = false;
  bool proxyPort = false;
  for (const MethodOption& option : MethodOptions(root)) {
    const std::string& name = option.name;
    if (!option.value) return "Option (`" + name + "') has no argument in CVSROOT.";
    const std::string& value = *option.value;
    if (EqualsIgnoringCase(name, "proxy")) {
      if (!IsCvsHostName(value)) return "Invalid proxy hostname: " + value;
      proxy = true;
    } else if (EqualsIgnoringCase(name, "proxyport")) {
      if (!IsCvsPort(value))
        return "CVSROOT may only specify a positive, non-zero, integer proxy port (not `" +
               value + "').";
      proxyPort = true;
    } else if (!EqualsIgnoringCase(name, "CVS_RSH") && !EqualsIgnoringCase(name, "CVS_SERVER") &&
               !EqualsIgnoringCase(name, "Redirect")) {
      return "Unknown option (`" + name + "') in CVSROOT.";
    }
  }
  const CvsAccess access = root.access;
  const bool local = access == CvsAccess::kLocal || access == CvsAccess::kFork;
  const bool hostKnown = IsCvsHostName(root.host);
  if (!local) {
    if (root.path.empty())
      return "CVSROOT requires a path spec: "
             ":(gserver|kserver|pserver):[[user][:password]@]host[:[port]]/path "
             "[:(ext|server):][[user]@]host[:]/path";
    if (!portText.empty() && !IsCvsPort(portText))
      return "CVSROOT may only specify a positive, non-zero, integer port (not `" +
             std::string(portText) + "'). Perhaps you entered a relative pathname?";
    // CVS takes an empty user for none.
    if (root.user && !root.user->empty() && !hostKnown)
      return "Missing or bad hostname in CVSROOT.";
  }
  const std::string directory = RepositoryDirectory(root, rules);
  if (local && !IsAbsolutePath(directory, rules))
    return "CVSROOT must be an absolute pathname (not `" + directory + "') when using " +
           MethodWord(access) + " access method.";
  if (root.password && access != CvsAccess::kPserver)
    return "CVSROOT password specification is only valid for pserver connection method.";
  if ((proxy || proxyPort) && access != CvsAccess::kPserver && access != CvsAccess::kGserver)
    return "CVSROOT proxy specification is only valid for gserver and pserver connection "
           "methods.";
  if (proxyPort && !proxy) return "Proxy port specified in CVSROOT without proxy host.";
  if (!local && !hostKnown) return "Missing or bad hostname in CVSROOT.";
  if (!portText.empty() && (access == CvsAccess::kExt || access == CvsAccess::kServer))
    return "CVSROOT port specification is only valid for extssh, gserver, kserver and pserver "
           "connection methods.";
  if (directory.empty()) return "Missing directory in CVSROOT.";
  return std::string();
}

// What reading the fields leaves for CVS's checks: the port and the method as CVS reads them.
struct FieldsRead {
  std::string_view portText;
  std::string_view methodName;
};

// The fields and the access method; a method without its closing ':' is CVS's problem already.
FieldsRead ReadFields(std::string_view binding, Cvsroot& root) {
  FieldsRead read;
  if (!binding.empty() && binding.back() == '\n') {
    root.lineEnd = "\n";
    binding.remove_suffix(1);
  }
  std::string_view rest = binding;
  if (!rest.empty() && rest[0] == ':') {
    const std::size_t close = rest.find(':', 1);
    const std::string_view methodText = rest.substr(1, close == npos ? npos : close - 1);
    const std::size_t semicolon = methodText.find(';');
    root.method = std::string(methodText.substr(0, semicolon));
    if (semicolon != npos) root.options = std::string(methodText.substr(semicolon));
    if (close == npos) {
      root.methodClosed = false;
      root.problem = "No closing `:' on method in CVSROOT.";
      return read;
    }
    // The first piece that is not empty, as CVS's strtok finds it.
    const std::size_t first = methodText.find_first_not_of(';');
    if (first != npos)
      read.methodName = methodText.substr(first, methodText.find(';', first) - first);
    root.access = AccessNamed(read.methodName);
    rest.remove_prefix(close + 1);
  } else {
    root.access = !rest.empty() && rest[0] != '/' && rest.find('/') != npos ? CvsAccess::kExt
                                                                              : CvsAccess::kLocal;
  }
  if (root.access == CvsAccess::kLocal || root.access == CvsAccess::kFork)
    root.path = std::string(rest);
  else
    read.portText = SplitRemote(rest, root);
  return read;
}

}  // namespace

Cvsroot ReadCvsroot(std::string_view binding, PathRules rules) {
  Cvsroot root;
  const FieldsRead read = ReadFields(binding, root);
  if (root.methodClosed) root.problem = Problem(root, read.portText, read.methodName, rules);
  return root;
}

std::string CvsrootDirectory(std::string_view binding, PathRules rules) {
  Cvsroot root;
  ReadFields(binding, root);
  return RepositoryDirectory(root, rules);
}

std::string CvsrootText(const Cvsroot& root) {
  std::string text;
  if (root.method) {
    text += ':' + *root.method + root.options;
    if (root.methodClosed) text += ':';
  }
  if (root.user) {
    text += *root.user;
    if (root.password) text += ':' + *root.password;
    text += '@';
  }
  text += root.host;
  if (root.port) text += ':' + *root.port;
  return text + root.path + root.lineEnd;
}

std::vector<MethodOption> MethodOptions(const Cvsroot& root) {
  std::vector<MethodOption> options;
  if (!root.method) return options;
  const std::string methodText = *root.method + root.options;
  std::vector<std::string_view> pieces = MethodPieces(methodText);
  // The first piece is the method.
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::size_t equals = pieces[i].find('=');
    MethodOption option{std::string(pieces[i].substr(0, equals)), std::nullopt};
    if (equals != npos) option.value = std::string(pieces[i].substr(equals + 1));
    options.push_back(std::move(option));
  }
  return options;
}

std::string RepositoryDirectory(const Cvsroot& root, PathRules rules) {
  return PathDirectory(root.path, rules);
}

std::string PathDirectory(std::string path, PathRules rules) {
  // Trailing separators go, unless nothing else follows the drive: "/" and "c:\" are roots.
  const std::size_t drive = DriveLength(path, rules);
  std::size_t end = path.size();
  while (end > drive && IsPathSeparator(path[end - 1], rules)) --end;
  if (end > drive) path.resize(end);
  const std::size_t size = path.size();
  if (size >= 2 && path[size - 1] == '.' && IsPathSeparator(path[size - 2], rules))
    path.resize(size - 2);
  return path;
}

std::string PasswordMasked(std::string_view binding) {
  Cvsroot root;
  ReadFields(binding, root);
  if (!root.password || root.password->empty()) return std::string(binding);
  root.password = "****";
  return CvsrootText(root);
}

}  // namespace tarnmoss
