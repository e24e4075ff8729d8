#pragma once
// Threads that work for another one only when it leaves them the processor.

namespace tarnmoss::platform {

// Lowers the calling thread's priority below the process's others: work done ahead of a walk
// must not take the processor from the walk itself, nor from a window showing its progress.
void LowerThisThreadsPriority();

}  // namespace tarnmoss::platform
