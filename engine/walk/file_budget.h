#pragma once
// The files the walk may hold open, and those it holds: the folders on its way down and what
// its work ahead holds. A file is reserved before it is opened and given back once it is
// closed. The walk's thread alone reserves and gives back, so that the count needs no lock.

#include <cstddef>
#include <utility>

namespace tarnmoss::walk {

class FileHold;

class FileBudget {
 public:
  explicit FileBudget(std::size_t room) : room_(room) {}
  FileBudget(const FileBudget&) = delete;
  FileBudget& operator=(const FileBudget&) = delete;

  // The walk's own open, whatever is left: the walk alone would try it too.
  FileHold Reserve(std::size_t count);
  // Work ahead: reserves `count` when that leaves `keep` free, so that once the work ahead
  // finds no room the walk still goes `keep` levels deeper before it needs what is ahead.
  // An empty hold when there is no room.
  FileHold ReserveLeaving(std::size_t count, std::size_t keep);
  // The walk's next open would pass the limit unless the work ahead gives back what it holds.
  bool Full() const { return held_ >= room_; }

 private:
  friend class FileHold;
  const std::size_t room_;
  std::size_t held_ = 0;
};

// One reservation, given back when it goes.
class FileHold {
 public:
  FileHold() = default;
  ~FileHold() { Release(); }
  FileHold(FileHold&& other) noexcept { *this = std::move(other); }
  FileHold& operator=(FileHold&& other) noexcept {
    if (this != &other) {
      Release();
      budget_ = std::exchange(other.budget_, nullptr);
      count_ = std::exchange(other.count_, 0);
    }
    return *this;
  }
  explicit operator bool() const { return budget_ != nullptr; }
  void Release() {
    if (budget_ != nullptr) std::exchange(budget_, nullptr)->held_ -= count_;
    count_ = 0;
  }

 private:
  friend class FileBudget;
  FileHold(FileBudget& budget, std::size_t count) : budget_(&budget), count_(count) {
    budget.held_ += count;
  }
  FileBudget* budget_ = nullptr;
  std::size_t count_ = 0;
};

inline FileHold FileBudget::Reserve(std::size_t count) { return FileHold(*this, count); }

inline FileHold FileBudget::ReserveLeaving(std::size_t count, std::size_t keep) {
  return held_ + count + keep <= room_ ? FileHold(*this, count) : FileHold();
}

}  // namespace tarnmoss::walk
