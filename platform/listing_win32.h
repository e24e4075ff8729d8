#pragma once
// A folder's listing on Win32, in whichever way its file system or redirector offers: the
// directory information classes through the handle that holds the folder, or else a search by
// the folder's path.

#include <windows.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fs.h"

namespace tarnmoss::fs {

// Short names, by long name, of the entries whose names hold characters that Windows refuses in
// paths (a POSIX file system under Windows can have them).
using ShortNames = std::unordered_map<std::string, std::wstring>;

// How a listing asks for a directory information class: GetFileInformationByHandleEx, or in a
// test one that refuses some classes as a file system without them does.
using DirectoryQuery = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

// Every entry but "." and ".." of the folder that the handle holds at the "\\?\" path, with its
// kind, and the short name of each name that needs one. FileIdBothDirectoryInfo first; where the
// system refuses that class, FileFullDirectoryInfo (which gives no short names); where it refuses
// that too, or a name needs a short name, a search of the path. False, with nothing listed, when
// the folder cannot be listed. One thread at a time: the handle has one position.
bool ListHeldFolder(HANDLE folder, const std::wstring& path, std::vector<DirEntry>& entries,
                    ShortNames& shortNames, DirectoryQuery query = GetFileInformationByHandleEx);

}  // namespace tarnmoss::fs
