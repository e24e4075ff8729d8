#pragma once
// The thread's membership of a single-threaded COM apartment, for the shell's objects (folder
// completion, the taskbar), from construction to destruction.

#include <objbase.h>

namespace fw {

class ComApartment {
 public:
  ComApartment() : joined_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  // A thread already in another kind of apartment did not join: it leaves nothing.
  ~ComApartment() {
    if (joined_) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool joined_;
};

}  // namespace fw
