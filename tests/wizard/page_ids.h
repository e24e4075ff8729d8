#pragma once
// The ids a fresh wizard gives the page controls that have no fixed id (each page made takes
// the next ones), for the in-process tests and, read by outside_driver.sh, the scripts: one
// definition a line, as "constexpr int NAME = ID;".

namespace wizard_test {

constexpr int kFolderBox = 3002;
// The log box of a cleaning run started from the first step.
constexpr int kCleaningLogBox = 3003;
constexpr int kCurrentBindingBox = 3004;
constexpr int kNewBindingBox = 3006;
// The log box of a rebinding run started from the first step.
constexpr int kRebindingLogBox = 3007;

}  // namespace wizard_test
