#include "wizard/framework/message_filter.h"

#include <utility>

#include "wizard/framework/system_entry.h"

namespace fw {

namespace {

MessageFilter& TestFilter() {
  static MessageFilter filter;
  return filter;
}

void SystemFilter(HWND window, UINT message) {
  static const auto changeFilter = SystemEntry<decltype(::ChangeWindowMessageFilterEx)>(
      L"user32.dll", "ChangeWindowMessageFilterEx");
  // A message the filter refuses stays out: there is nothing else to do about it.
  if (changeFilter != nullptr) changeFilter(window, message, MSGFLT_ALLOW, nullptr);
}

}  // namespace

void AllowFromLowerIntegrity(HWND window, std::initializer_list<UINT> messages) {
  for (UINT message : messages) {
    if (TestFilter())
      TestFilter()(window, message);
    else
      SystemFilter(window, message);
  }
}

void SetMessageFilter(MessageFilter filter) { TestFilter() = std::move(filter); }

}  // namespace fw
