// Holds a file open as another program would (an indexer, a virus scanner), until a release
// file appears: hold_file PATH SHARE RELEASE. SHARE names what the holder lets others do: r
// (read), w (write), d (delete). Prints "held" once the file is open; exits 1 when it cannot be.

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  DWORD share = 0;
  for (const wchar_t* c = argv[2]; *c != L'\0'; ++c)
    share |= *c == L'r'   ? FILE_SHARE_READ
             : *c == L'w' ? FILE_SHARE_WRITE
             : *c == L'd' ? FILE_SHARE_DELETE
                          : 0;
  const HANDLE file = CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::puts("held");
  std::fflush(stdout);
  // A minute at most, so that a test that fails before its release leaves nothing behind.
  for (int wait = 0; wait < 6000 && GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  CloseHandle(file);
  return 0;
}
