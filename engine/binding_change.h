#pragma once
// What a rebinding run changes, made once as the run starts and shared by all its steps: one
// binding's text replaced by another (the wizard's, tarnmoss-cli's NEW_CVSROOT), or fields of
// every binding that holds the old values (rebind by field); and what it makes of each Root.

#include <cstddef>
#include <string>

#include "engine/field_change.h"
#include "engine/job_record.h"

namespace tarnmoss {

struct FirstLine;

// What the change makes of one Root file.
struct RootPlan {
  enum class Kind {
    kRewrite,   // it holds what the change replaces
    kDone,      // it holds what the change makes of a binding, as a run leaves it
    kRefused,   // it holds what the change replaces, but CVS would refuse what it becomes
    kUnusable,  // by field: CVS cannot read its binding, so no field of it can be told
    kOther,     // neither
  };
  Kind kind = Kind::kOther;
  // kRewrite: the Root's new content, byte for byte.
  std::string content;
  // kRewrite, kDone: the repository directories of its binding before and after the change,
  // which its absolute Repository follows.
  std::string oldPath;
  std::string newPath;
  // kRefused, kUnusable: why, in words that follow the Root's path ("CVS cannot use its
  // binding: " and CVS's message).
  std::string problem;
};

class BindingChange {
 public:
  // The job's change: its fieldChanges where it has any, otherwise currentRoot to newRoot.
  explicit BindingChange(const JobRecord& job);

  // How long a Root's first line may be and still be read whole: a longer one is no binding
  // the change replaces or makes.
  std::size_t LineLimit() const { return lineLimit_; }

  RootPlan Plan(const FirstLine& line) const;

 private:
  RootPlan PlanText(const FirstLine& line) const;
  RootPlan PlanFields(const FirstLine& line) const;

  FieldReplacements fields_;
  // Only for fields: a binding below the new path that holds every new value has moved.
  bool newPathInsideOld_ = false;
  // Only for a text: the binding replaced, whether with or without a line end (named), and
  // the one written, with the paths and the content that every Root it rewrites shares.
  std::string currentRoot_;
  bool currentRootNamed_ = false;
  std::string newRoot_;
  std::string newContent_;
  std::string oldPath_;
  std::string newPath_;
  std::size_t lineLimit_ = 0;
};

}  // namespace tarnmoss
