/*
 * Carries log text between two threads in two strings under one mutex. After HoldBack, new text
 * goes to the second string, which Take and Waiting do not look at; TakeAll joins both in the
 * order they were written.
 */
#include "wizard/log_hand_over.h"

#include <utility>

void LogHandOver::Append(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  (holdingBack_ ? heldBack_ : gathered_) += text;
}

void LogHandOver::HoldBack() {
  const std::lock_guard<std::mutex> lock(mutex_);
  holdingBack_ = true;
}

std::string LogHandOver::Take(std::size_t maxBytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (gathered_.size() <= maxBytes) return std::exchange(gathered_, {});
  // Whole lines: a line cut in two would be laid out twice by the box.
  std::size_t end = maxBytes >= 2 ? gathered_.rfind("\r\n", maxBytes - 2) : std::string::npos;
  if (end == std::string::npos) end = gathered_.find("\r\n");
  if (end == std::string::npos) return std::exchange(gathered_, {});
  // The line end stays with its line: for "ab\r\ncd\r\n" and maxBytes 5, the search back from 3
  // finds 2, and 4 bytes go.
  std::string piece = gathered_.substr(0, end + 2);
  gathered_.erase(0, end + 2);
  return piece;
}

bool LogHandOver::Waiting() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return !gathered_.empty();
}

std::string LogHandOver::TakeAll() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(gathered_, {}) + std::exchange(heldBack_, {});
}
