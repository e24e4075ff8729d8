#pragma once
// The two operations from their start text to their summary, and the prepare read.

#include <functional>
#include <string>

#include <vector>

#include "engine/binding_change.h"
#include "engine/job_record.h"
#include "engine/progress.h"
#include "engine/walk/scan.h"
#include "platform/fs.h"

namespace tarnmoss {

// Called between the end of the scan and the summary.
using AfterScan = std::function<void()>;

// Takes the chosen folder's binding, as the folder check read it from its Root file, into
// currentRoot and proposes it, trimmed, as newRoot; returns the proposal. Nothing is read.
std::string PrepareRebind(JobRecord& job, std::string ownBinding);
// The same with the binding read again: after a run the Root file may hold another one. A file
// that cannot be read now proposes the empty text.
std::string PrepareRebind(JobRecord& job);

// A CVS folder kept open for its Root file to be rebound later.
struct HeldCvsFolder {
  fs::Folder folder;
  std::string path;
};

// What cleaning does with the walk's finds: deletes each temporary file (or says it would).
WalkActions CleaningActions(JobRecord& job);
// What rebinding does: rebinds each Root file it is handed as the change makes it. The chosen
// folder's own CVS folders go to ownCvsFolders, when given, to be rebound after the walk. The
// actions hold the change by reference.
WalkActions RebindingActions(JobRecord& job, const BindingChange& change,
                             std::vector<HeldCvsFolder>* ownCvsFolders = nullptr);

void RunClean(JobRecord& job, ProgressLog& log, EventPump& pump, const AfterScan& afterScan = {});
void RunRebind(JobRecord& job, ProgressLog& log, EventPump& pump, const AfterScan& afterScan = {});

}  // namespace tarnmoss
