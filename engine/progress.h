#pragma once
// The two hooks through which a run reaches its user: a text sink and a message pump.

#include <functional>
#include <string>

#include "engine/verdict.h"
#include "platform/fs.h"

namespace tarnmoss {

// What a line about one place in the tree says, for a sink that acts on it without reading it.
struct PlaceReport {
  Verdict verdict = Verdict::kError;
  // The place as the run names it, not escaped.
  std::string path;
  // For an error, why, as the system gave it (fs::Describe tells it); empty where none is known.
  fs::Cause cause;
  // Why, where no system call failed: CVS's verdict on a Root's binding (rebinding by field),
  // for an error or a Root skipped because of it. In the Root files' code page.
  std::string problem;
};

class ProgressLog {
 public:
  virtual ~ProgressLog() = default;
  // Line ends inside the text are CR LF, fields are separated by TAB.
  virtual void Append(const std::string& text) = 0;
  // A line about one place in the tree, with what it says, so that a sink can act on it
  // without reading it; by default only the text is shown.
  virtual void AppendVerdict(const PlaceReport& /*report*/, const std::string& text) {
    Append(text);
  }
  // Changes what the run counts together with the lines written so far: at once where lines
  // are shown as written, later where a step's lines wait for their turn in the walk's order.
  virtual void AtTurn(const std::function<void()>& change) { change(); }
};

class EventPump {
 public:
  virtual ~EventPump() = default;
  // Lets the front end handle what is pending (painting, Stop); may set the job's stopFlag.
  virtual void Pump() = 0;
};

}  // namespace tarnmoss
