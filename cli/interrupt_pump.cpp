#include "cli/interrupt.h"

namespace tarnmoss::cli {

void InterruptPump::Pump() {
  if (Interrupted()) job_.stopFlag = true;
}

}  // namespace tarnmoss::cli
