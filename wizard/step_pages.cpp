// The pages of the wizard's steps and the run controls; the run itself is started and ended in
// run_step.cpp and lives in wizard/run/.

#include <shlwapi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/wide_text.h"
#include "wizard/framework/buffered_paint.h"
#include "wizard/resource_ids.h"
#include "wizard/wizard_dlg.h"

namespace {

constexpr DWORD kStaticStyle = WS_CHILD | WS_VISIBLE;
constexpr DWORD kTextBoxStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
// Every control the user works with is a tab stop, or a keyboard user could not reach it: the
// boxes typed into, Browse, the log box (to select and copy the log) and Stop.
constexpr DWORD kEntryBoxStyle = kTextBoxStyle | WS_TABSTOP;
constexpr DWORD kReadOnlyTextBoxStyle = kTextBoxStyle | ES_READONLY;
constexpr DWORD kLogBoxStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL |
                               WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                               ES_AUTOHSCROLL;
constexpr DWORD kDropDownListStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL |
                                     WS_TABSTOP | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL;
constexpr DWORD kPushButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
static_assert(kStaticStyle == 0x50000000 && kEntryBoxStyle == 0x508100C0 &&
              kReadOnlyTextBoxStyle == 0x508008C0 && kLogBoxStyle == 0x50B108C4 &&
              kDropDownListStyle == 0x54210043 && kPushButtonStyle == 0x50010000);

// The log box takes far more than an edit control's default limit.
constexpr UINT kLogTextLimit = 0x7FFFFFFF;
// The log's columns at 96 DPI: where the box's default tab stops stand in MS Sans Serif 8 (32
// dialog units of 6 pixels a character). A verdict and its path take one column each there:
// "\tModified:\tPATH" lines its paths up with those of "Examining folder:\tPATH".
constexpr int kLogTabStop = 48;
const wchar_t* const kOneColumnVerdicts[] = {L"Deleted:", L"Modified:", L"Skipped:", L"Error:"};

const wchar_t* const kDescriptions[] = {
    L"    This operation allows to change server bindings of working copy of files. The program "
    L"will recursively scan and replace content of /cvs/root files containing CVSROOT. \n"
    L"    Changing some parts of CVSROOT you can change username, protocol, server address and "
    L"path.",
    L"    Deleting some unnecessary temporary files you can gain some space on you local file "
    L"system. Such temporary files can appears during certain CVS operations like merge or "
    L"updating.\n",
};

// The move puts every control at its place; the rectangle it is created on is not seen.
constexpr RECT kPlaceholder = {0, 0, 10, 10};

}  // namespace

// A control as the product places it: its style and its rectangle in client pixels at 96 DPI.
// A combo box's height is its list's; closedHeight is the box's own, as the control font makes
// it at 96 DPI (0 for other controls).
struct ControlRow {
  DWORD style;
  int x, y, width, height;
  int closedHeight = 0;
};

namespace {

// The pages' controls, each page's in the order it makes them.
constexpr ControlRow kOperationRow = {kDropDownListStyle, 10, 100, 200, 50, 21};
constexpr ControlRow kDescriptionRow = {kStaticStyle, 10, 130, 400, 70};
constexpr ControlRow kFolderLabelRow = {kStaticStyle, 10, 220, 400, 20};
constexpr ControlRow kFolderBoxRow = {kEntryBoxStyle, 10, 235, 400, 20};
constexpr ControlRow kBrowseRow = {kPushButtonStyle, 415, 235, 60, 20};
constexpr ControlRow kCurrentLabelRow = {kStaticStyle, 10, 105, 180, 20};
constexpr ControlRow kCurrentBoxRow = {kReadOnlyTextBoxStyle, 105, 100, 360, 20};
constexpr ControlRow kNewLabelRow = {kStaticStyle, 10, 135, 180, 20};
constexpr ControlRow kNewBoxRow = {kEntryBoxStyle, 105, 130, 360, 20};
constexpr ControlRow kLogBoxRow = {kLogBoxStyle, 0, 79, 480, 200};
constexpr ControlRow kStopRow = {kPushButtonStyle, 10, 291, 70, 23};

// The template's buttons, where the template puts them at 96 DPI with the usual base units
// (they keep the template's styles).
constexpr ControlRow kBackRow = {0, 207, 291, 75, 23};
constexpr ControlRow kNextRow = {0, 288, 291, 75, 23};
constexpr ControlRow kExitRow = {0, 395, 291, 75, 23};

// A closed combo box is its field and its frame: the field follows the font, which does not grow
// quite as the DPI does, and the frame stays as thin at any DPI on some systems. The field makes
// up the difference. How much frame a field gets differs between systems, and only shows once a
// field's height is set: one is set to learn it.
void SetClosedHeight(fw::CWnd& combo, int height) {
  const auto closedHeight = [&combo] {
    RECT closed;
    ::GetWindowRect(combo.m_hWnd, &closed);
    return static_cast<int>(closed.bottom - closed.top);
  };
  if (closedHeight() == height) return;
  const auto field = static_cast<int>(combo.SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(-1)));
  if (field <= 0) return;
  combo.SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  const int fitting = field + height - closedHeight();
  if (fitting > 0) combo.SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), fitting);
}

// Every control takes its font and then its place, so that at any scale it is drawn as at 96 DPI.
void Place(fw::CWnd& control, const fw::CFont& font, const fw::DpiScale& scale,
           const ControlRow& row) {
  control.SetFont(font.get(), true);
  const RECT place = scale.Scale(RECT{row.x, row.y, row.x + row.width, row.y + row.height});
  control.MoveWindow(place.left, place.top, place.right - place.left, place.bottom - place.top,
                     true);
  if (row.closedHeight != 0) SetClosedHeight(control, scale.Scale(row.closedHeight));
}

// The log's tab stops at their place at 96 DPI, scaled, or wider where the face takes more room
// than the scale gives (Wine's dialog face, Tahoma, wants 71 pixels for "Modified:" at 144 DPI):
// each verdict that takes one column at 96 DPI keeps a space's width before its path. The box
// counts its stops in quarters of its font's average character width.
void SetLogTabStops(fw::CEdit& box, const fw::CFont& font, const fw::DpiScale& scale) {
  const int averageWidth = fw::AverageCharWidth(font.get());
  if (averageWidth <= 0) return;
  int stop = scale.Scale(kLogTabStop);
  const int space = fw::TextExtent(font.get(), L" ").cx;
  for (const wchar_t* verdict : kOneColumnVerdicts)
    stop = std::max(stop, static_cast<int>(fw::TextExtent(font.get(), verdict).cx) + space);
  // Rounded up: a stop a pixel short would leave the text that fits it without its space.
  int units = (stop * 4 + averageWidth - 1) / averageWidth;
  box.SendMessage(EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&units));
  box.Invalidate();
}

// Every control is made the same way: created with its text, then placed.
template <typename Control>
std::unique_ptr<Control> MakeControl(fw::CWnd* parent, const fw::CFont& font,
                                     const fw::DpiScale& scale, const ControlRow& row, UINT id,
                                     const std::wstring& text) {
  auto control = std::make_unique<Control>();
  control->CreateControl(Control::kClassName, text, row.style, kPlaceholder, parent, id);
  Place(*control, font, scale, row);
  return control;
}

}  // namespace

template <typename Control>
Control* CWizardDlg::AddControl(const ControlRow& row, UINT id, const std::wstring& text) {
  auto control = MakeControl<Control>(this, fonts_.control, scale_, row, id, text);
  Control* placed = control.get();
  PutBeforeButtons(*placed);
  pageControls_.push_back({std::move(control), &row});
  return placed;
}

void CWizardDlg::ApplyScale() {
  Fonts fonts = MakeFonts();
  LayOut(fonts);
  // Every control has taken its new font: the old ones may go.
  fonts_ = std::move(fonts);
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CWizardDlg::LayOut(const Fonts& fonts) {
  for (const PageControl& page : pageControls_) Place(*page.control, fonts.control, scale_, *page.row);
  if (logBox_) SetLogTabStops(*logBox_, fonts.control, scale_);
  if (stopButton_) Place(*stopButton_, fonts.control, scale_, kStopRow);
  Place(backButton_, fonts.button, scale_, kBackRow);
  Place(nextButton_, fonts.button, scale_, kNextRow);
  Place(exitButton_, fonts.button, scale_, kExitRow);
}

void CWizardDlg::PutBeforeButtons(fw::CWnd& control) {
  HWND lastPageControl = ::GetWindow(backButton_.m_hWnd, GW_HWNDPREV);
  ::SetWindowPos(control.m_hWnd, lastPageControl != nullptr ? lastPageControl : HWND_TOP, 0, 0,
                 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CWizardDlg::ClearPageControls() {
  for (PageControl& page : pageControls_) page.control.reset();
  pageControls_.clear();
  operationBox_ = nullptr;
  description_ = nullptr;
  textEntry_ = nullptr;
  browseButton_ = nullptr;
  logBox_ = nullptr;
}

CWizardDlg::Page CWizardDlg::CurrentPage() const {
  const bool rebinding = job.operation == tarnmoss::kChangeRoot;
  const bool cleaning = job.operation == tarnmoss::kCleanTempFiles;
  if (step == 0) return Page::kChoose;
  if (step == 1 && rebinding) return Page::kPrepare;
  if (step == 1 && cleaning) return Page::kCleaningRun;
  // Step 2 is the rebinding run's, whatever the operation; Next only reaches it for rebinding.
  if (step == 2 && (rebinding || cleaning)) return Page::kRebindingRun;
  return Page::kEmpty;
}

void CWizardDlg::ShowStep() {
  for (const PageControl& page : pageControls_) TakeFocusFrom(*page.control);
  ClearPageControls();
  switch (CurrentPage()) {
    case Page::kChoose:
      ShowChoosePage();
      break;
    case Page::kPrepare:
      ShowPreparePage();
      break;
    case Page::kCleaningRun:
      ShowRunPage(L" (final operation) ");
      break;
    case Page::kRebindingRun:
      ShowRunPage(L" (Final operation) ");
      break;
    case Page::kEmpty:
      break;
  }
  // The new controls stand where the old page's were: all of them paint once more after the
  // band, or the band's paint can leave parts of them blank.
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CWizardDlg::SetTitle(const std::wstring& title) {
  title_ = title;
  Invalidate(true);
}

std::wstring CWizardDlg::OperationName() const {
  return tarnmoss::wide::FromUtf8(job.operationNames[job.operation]);
}

void CWizardDlg::ShowChoosePage() {
  backButton_.EnableWindow(false);
  nextButton_.EnableWindow(true);
  SetTitle(L"Choose operation");
  operationBox_ = AddControl<fw::CComboBox>(kOperationRow, IDC_OPERATION);
  for (const std::string& operationName : job.operationNames)
    operationBox_->AddString(tarnmoss::wide::FromUtf8(operationName));
  operationBox_->SetCurSel(job.operation);
  description_ = AddControl<fw::CStatic>(kDescriptionRow, nextControlId++);
  OnOperationCloseUp();
  AddControl<fw::CStatic>(kFolderLabelRow, nextControlId++,
                          L"Choose root folder managed by CVS for processing.");
  textEntry_ = AddControl<fw::CEdit>(kFolderBoxRow, nextControlId++,
                                     tarnmoss::wide::FromUtf8(job.folder));
  // Folder paths complete as they are typed, as in the system's Run box.
  ::SHAutoComplete(textEntry_->m_hWnd, SHACF_FILESYS_DIRS);
  browseButton_ = AddControl<fw::CButton>(kBrowseRow, IDC_BROWSE, L"Browse");
  FocusOn(*operationBox_);
}

void CWizardDlg::ShowPreparePage() {
  backButton_.EnableWindow(true);
  nextButton_.EnableWindow(true);
  SetTitle(OperationName() + L" (prepare)");
  AddControl<fw::CStatic>(kCurrentLabelRow, nextControlId++, L"Current CVSROOT: ");
  fw::CEdit* currentBox = AddControl<fw::CEdit>(kCurrentBoxRow, nextControlId++);
  AddControl<fw::CStatic>(kNewLabelRow, nextControlId++, L"New CVSROOT: ");
  textEntry_ = AddControl<fw::CEdit>(kNewBoxRow, nextControlId++);
  // The page list is the order in which the page's controls are destroyed when it goes,
  // and the new box has always gone before its label.
  std::swap(pageControls_[2], pageControls_[3]);
  // The binding is bytes of the ANSI code page, as the Root files hold it.
  const std::wstring proposal = tarnmoss::wide::FromAnsi(job.newRoot);
  currentBox->SetWindowText(proposal);
  textEntry_->SetWindowText(proposal);
  // With the proposal selected, typing replaces it.
  FocusOn(*textEntry_);
}

void CWizardDlg::ShowRunPage(const wchar_t* titleSuffix) {
  nextButton_.EnableWindow(false);
  SetTitle(OperationName() + titleSuffix);
  CreateRunControls();
}

void CWizardDlg::CreateRunControls() {
  backButton_.EnableWindow(false);
  exitButton_.EnableWindow(false);
  logBox_ = AddControl<fw::CEdit>(kLogBoxRow, nextControlId++);
  logBox_->SetLimitText(kLogTextLimit);
  SetLogTabStops(*logBox_, fonts_.control, scale_);
  // Its paint walks every line of the log: never seen half done.
  fw::PaintThroughBitmap(logBox_->m_hWnd);
  stopButton_ = MakeControl<fw::CButton>(this, fonts_.control, scale_, kStopRow, IDC_STOP, L"Stop");
  PutBeforeButtons(*stopButton_);
}

void CWizardDlg::OnOperationCloseUp() {
  job.operation = operationBox_->GetCurSel();
  if (job.operation == 0 || job.operation == 1)
    description_->SetWindowText(kDescriptions[job.operation]);
}
