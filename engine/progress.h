#pragma once
// The two hooks through which a run reaches its user: a text sink and a message pump.

#include <string>

namespace tarnmoss {

class ProgressLog {
 public:
  virtual ~ProgressLog() = default;
  // Line ends inside the text are CR LF, fields are separated by TAB.
  virtual void Append(const std::string& text) = 0;
};

class EventPump {
 public:
  virtual ~EventPump() = default;
  // Lets the front end handle what is pending (painting, Stop); may set the job's stopFlag.
  virtual void Pump() = 0;
};

}  // namespace tarnmoss
