#include "engine/binding_change.h"

#include <algorithm>
#include <utility>

#include "engine/cvsroot.h"
#include "engine/root_file.h"
#include "engine/text.h"

namespace tarnmoss {

namespace {

const std::string kTooLong = "longer than " + std::to_string(kMaxBindingLength) + " bytes";

RootPlan Refused(std::string problem) {
  RootPlan plan;
  plan.kind = RootPlan::Kind::kRefused;
  plan.problem = std::move(problem);
  return plan;
}

RootPlan Unusable(std::string problem) {
  RootPlan plan;
  plan.kind = RootPlan::Kind::kUnusable;
  plan.problem = std::move(problem);
  return plan;
}

RootPlan WithPaths(RootPlan::Kind kind, std::string oldPath, std::string newPath) {
  RootPlan plan;
  plan.kind = kind;
  plan.oldPath = std::move(oldPath);
  plan.newPath = std::move(newPath);
  return plan;
}

}  // namespace

BindingChange::BindingChange(const JobRecord& job) : fields_(job.fieldChanges) {
  if (!fields_.empty()) {
    newPathInsideOld_ = NewPathInsideOld(fields_);
    lineLimit_ = kMaxBindingLength;
    return;
  }
  currentRoot_ = job.currentRoot;
  currentRootNamed_ = job.currentRootNamed;
  newRoot_ = job.newRoot;
  newContent_ = EncodeTextMode(newRoot_);
  oldPath_ = CvsrootDirectory(currentRoot_);
  newPath_ = CvsrootDirectory(newRoot_);
  // A line longer than both bindings can equal neither; a named binding may match with a
  // line end.
  lineLimit_ = std::max(currentRoot_.size() + (currentRootNamed_ ? 1 : 0), newRoot_.size());
}

RootPlan BindingChange::Plan(const FirstLine& line) const {
  return fields_.empty() ? PlanText(line) : PlanFields(line);
}

RootPlan BindingChange::PlanText(const FirstLine& line) const {
  if (line.status != ReadStatus::kRead) return RootPlan();
  const std::string& text = line.text;
  const bool holdsCurrent =
      text == currentRoot_ ||
      (currentRootNamed_ && text.size() == currentRoot_.size() + 1 && text.back() == '\n' &&
       text.compare(0, currentRoot_.size(), currentRoot_) == 0);
  if (holdsCurrent) {
    RootPlan plan = WithPaths(RootPlan::Kind::kRewrite, oldPath_, newPath_);
    plan.content = newContent_;
    return plan;
  }
  // Exactly as a run writes it.
  if (text == newRoot_) return WithPaths(RootPlan::Kind::kDone, oldPath_, newPath_);
  return RootPlan();
}

RootPlan BindingChange::PlanFields(const FirstLine& line) const {
  if (line.status == ReadStatus::kTooLong) return Unusable("its binding is " + kTooLong);
  if (line.status != ReadStatus::kRead) return RootPlan();
  const Cvsroot root = ReadCvsroot(line.text);
  if (!root.problem.empty()) return Unusable("CVS cannot use its binding: " + root.problem);
  const auto done = [&] {
    return WithPaths(RootPlan::Kind::kDone,
                     RepositoryDirectory(ReplaceFields(root, fields_, FieldValues::kNew)),
                     RepositoryDirectory(root));
  };
  const bool holdsNew = HoldsEveryField(root, fields_, FieldValues::kNew);
  if (!HoldsEveryField(root, fields_, FieldValues::kOld))
    return holdsNew ? done() : RootPlan();
  Cvsroot moved = ReplaceFields(root, fields_, FieldValues::kOld);
  // Below a new path inside the old one, a binding with every new value is one a run has
  // moved: moving it again would take it deeper with every rerun.
  if (SameFields(moved, root) || (holdsNew && newPathInsideOld_)) return done();
  // The line end stays as the Root file spells it, CR LF or LF.
  moved.lineEnd.clear();
  std::string text = CvsrootText(moved);
  const Cvsroot reread = ReadCvsroot(text);
  if (!reread.problem.empty()) return Refused("CVS would refuse its new binding: " + reread.problem);
  if (!SameFields(reread, moved))
    return Refused("its new binding would read as other fields: '" + PasswordMasked(text) + "'");
  if (text.size() > kMaxBindingLength) return Refused("its new binding would be " + kTooLong);
  RootPlan plan =
      WithPaths(RootPlan::Kind::kRewrite, RepositoryDirectory(root), RepositoryDirectory(moved));
  plan.content = std::move(text) + line.lineEnd;
  return plan;
}

}  // namespace tarnmoss
