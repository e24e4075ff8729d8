/*
 * Keeps the chosen folder open in the job until its path changes; a failed opening is retried at
 * the next call.
 */
#include "engine/job_record.h"

namespace tarnmoss {

const fs::Folder& HeldChosenFolder(JobRecord& job) {
  if (!job.heldFolder.IsOpen() || job.heldFolderPath != job.folder) {
    job.heldFolder = fs::Folder::Open(job.folder);
    job.heldFolderPath = job.folder;
  }
  return job.heldFolder;
}

}  // namespace tarnmoss
