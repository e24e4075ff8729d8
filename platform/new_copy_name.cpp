// The names of new copies: one random tag per process, so that runs side by side, on this
// machine or on others sharing the folder, never take each other's copies.

#include <chrono>
#include <cstdint>
#include <random>

#include "platform/fs.h"

namespace tarnmoss::fs {

namespace {

constexpr std::size_t kTagDigits = 16;
constexpr char kCopyPrefix[] = ".#.";

const std::string& RunTag() {
  static const std::string tag = [] {
    std::random_device device;
    // The clock as well, where a random device draws the same each time (some runtimes' do).
    std::uint64_t bits = (std::uint64_t{device()} << 32) ^ device() ^
                         static_cast<std::uint64_t>(
                             std::chrono::steady_clock::now().time_since_epoch().count()) *
                             0x9E3779B97F4A7C15u;
    std::string digits(kTagDigits, '0');
    for (char& digit : digits) {
      digit = "0123456789abcdef"[bits & 0xF];
      bits >>= 4;
    }
    return digits;
  }();
  return tag;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string NewCopyName(const std::string& name) {
  return kCopyPrefix + name + "." + RunTag();
}

std::string NewCopyTag(const std::string& entry, const std::string& name) {
  const std::string start = kCopyPrefix + name + ".";
  if (entry.size() != start.size() + kTagDigits || entry.compare(0, start.size(), start) != 0)
    return {};
  const std::string tag = entry.substr(start.size());
  for (const char c : tag)
    if (!IsHexDigit(c)) return {};
  return tag;
}

}  // namespace tarnmoss::fs
