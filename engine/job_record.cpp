#include "engine/job_record.h"

namespace tarnmoss {

const fs::Folder& HeldChosenFolder(JobRecord& job) {
  if (!job.heldFolder.IsOpen()) job.heldFolder = fs::Folder::Open(job.folder);
  return job.heldFolder;
}

}  // namespace tarnmoss
