/*
 * Queues lines, verdicts and changes as entries of one vector, so that a change keeps its place
 * between lines until HandOn replays them.
 */
#include "engine/walk/held_lines.h"

namespace tarnmoss::walk {

void HeldLines::Append(const std::string& text) { held_.push_back({text, {}, {}, false}); }

void HeldLines::AppendVerdict(const PlaceReport& report, const std::string& text) {
  held_.push_back({text, {}, report, true});
}

void HeldLines::AtTurn(const std::function<void()>& change) {
  held_.push_back({{}, change, {}, false});
}

void HeldLines::HandOn(ProgressLog& log) {
  for (const Held& held : held_) {
    if (held.change)
      held.change();
    else if (held.hasVerdict)
      log.AppendVerdict(held.report, held.text);
    else
      log.Append(held.text);
  }
  // Emptied so that a second call repeats nothing; a throw above skips this.
  held_.clear();
}

}  // namespace tarnmoss::walk
