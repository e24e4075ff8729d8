#pragma once
// What is at a path, asked through the file-system layer, which reaches any path exactly as it
// is, and the folder a path is in.

#include <string>

namespace fw {

// A folder that opens.
bool IsFolder(const std::wstring& path);
// Anything at the path: a file, a folder, another entry.
bool Exists(const std::wstring& path);
// The folder the path is in: the path up to its last separator, a drive's root with its
// separator; the current folder (".") for a bare name.
std::wstring ParentFolder(const std::wstring& path);

}  // namespace fw
