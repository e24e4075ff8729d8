#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace tarnmoss::platform {

void LowerThisThreadsPriority() {
  // On Linux a nice value belongs to a thread; raising it needs no privilege.
  const auto thread = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, thread);
  if (errno == 0) setpriority(PRIO_PROCESS, thread, nice + 10);
}

}  // namespace tarnmoss::platform
