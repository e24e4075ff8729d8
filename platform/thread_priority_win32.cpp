/*
 * Puts the calling thread two priority points below its process's class.
 */
#include "platform/thread_priority.h"

#include <windows.h>

namespace tarnmoss::platform {

void LowerThisThreadsPriority() {
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_LOWEST);
}

}  // namespace tarnmoss::platform
