// Prints what Windows reads from an executable file: its binary type, its version resource and
// its application manifest, for the package test to check in every executable it ships.
// Usage: resource_probe PATH    (absolute, with a drive letter)
// Output, lines ending in LF: "binary type: 64-bit", "file version: 1.2.3.4", "product version:
// ...", one "NAME: VALUE" line per text of the version resource, "manifest resources: N", then
// "manifest:" and the manifest's bytes as they are.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

struct ModuleFree {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using ModuleOwner = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFree>;

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
  bytes.pop_back();
  return bytes;
}

void PrintFourNumbers(const char* label, DWORD high, DWORD low) {
  std::printf("%s: %u.%u.%u.%u\n", label, HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low));
}

bool PrintBinaryType(const std::wstring& path) {
  DWORD type = 0;
  if (!GetBinaryTypeW(path.c_str(), &type)) return false;
  const char* name = type == SCS_64BIT_BINARY   ? "64-bit"
                     : type == SCS_32BIT_BINARY ? "32-bit"
                                                : "other";
  std::printf("binary type: %s\n", name);
  return true;
}

bool PrintVersion(const std::wstring& path) {
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
  if (size == 0) return false;
  std::vector<BYTE> info(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, info.data())) return false;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
    return false;
  }
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  PrintFourNumbers("file version", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  PrintFourNumbers("product version", fixed->dwProductVersionMS, fixed->dwProductVersionLS);

  // The texts are read in the block the first translation names, as Windows does.
  if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
      length < 2 * sizeof(WORD)) {
    return false;
  }
  const auto* translation = static_cast<const WORD*>(value);
  wchar_t block[64];
  swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  for (const wchar_t* name : {L"FileDescription", L"FileVersion", L"InternalName",
                              L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
    const std::wstring query = block + std::wstring(name);
    if (!VerQueryValueW(info.data(), query.c_str(), &value, &length)) return false;
    std::printf("%s: %s\n", Utf8(name).c_str(), Utf8(static_cast<const wchar_t*>(value)).c_str());
  }
  return true;
}

BOOL CALLBACK CountLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD, LONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

BOOL CALLBACK CountLanguages(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR count) {
  EnumResourceLanguagesW(module, type, name, CountLanguage, count);
  return TRUE;
}

// Every manifest the file holds is counted: with more than one, which of them the loader takes
// depends on the user's language.
bool PrintManifest(const std::wstring& path) {
  const ModuleOwner module(LoadLibraryExW(
      path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (!module) return false;
  int count = 0;
  EnumResourceNamesW(module.get(), RT_MANIFEST, CountLanguages, reinterpret_cast<LONG_PTR>(&count));
  std::printf("manifest resources: %d\n", count);
  HRSRC resource = FindResourceW(module.get(), CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
  if (!resource) return false;
  const void* bytes = LockResource(LoadResource(module.get(), resource));
  if (!bytes) return false;
  std::printf("manifest:\n");
  std::fwrite(bytes, 1, SizeofResource(module.get(), resource), stdout);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc != 2 || argv[1][0] == L'\0' || argv[1][1] != L':') {
    std::fprintf(stderr, "usage: resource_probe ABSOLUTE_PATH\n");
    return 2;
  }
  const std::wstring path = std::wstring(L"\\\\?\\") + argv[1];
  const std::pair<const char*, bool (*)(const std::wstring&)> parts[] = {
      {"binary type", PrintBinaryType},
      {"version resource", PrintVersion},
      {"manifest", PrintManifest}};
  for (const auto& [what, print] : parts) {
    if (!print(path)) {
      std::fprintf(stderr, "resource_probe: cannot read the %s (error %lu)\n", what,
                   GetLastError());
      return 1;
    }
  }
  return 0;
}
