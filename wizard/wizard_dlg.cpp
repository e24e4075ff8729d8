#include "wizard/wizard_dlg.h"

#include <cwchar>

#include "wizard/framework/message_filter.h"
#include "wizard/framework/resource.h"
#include "wizard/resource_ids.h"
#include "wizard/run/run.h"
#include "wizard/taskbar_progress.h"

namespace {

// The client area (the template's 320 x 200 dialog units at the usual base units), the header
// band, its logo and the button band, in client pixels at 96 DPI.
constexpr int kClientWidth = 480;
constexpr int kClientHeight = 325;
constexpr int kHeaderHeight = 80;
constexpr int kTitleRightMargin = 10;
constexpr int kLogoX = 6;
constexpr int kLogoY = 6;
constexpr int kButtonBandHeight = 45;
// MS Sans Serif's smallest size: the heading's 11 pixels always drew at 13, so at other scales it
// grows from 13.
constexpr int kHeadingFontHeight = 13;
constexpr int kControlFontHeight = 13;

// At 96 DPI the face the layout was made with. It is a bitmap face in a few sizes only, so at
// any other scale its letters would stop growing: there the system's dialog face serves, an
// outline font (MS Sans Serif's own outline twin on Windows).
const wchar_t* DialogFace(const fw::DpiScale& scale) {
  return scale.dpi() == fw::DpiScale::kBaseDpi ? L"MS Sans Serif" : L"MS Shell Dlg";
}

// Any character set: the system then takes, for text in a script the face lacks, a font that
// has it at the same size, so that names in any script read as well as Latin ones.
void CreateDialogFont(fw::CFont& font, const fw::DpiScale& scale, int height, int weight) {
  font.CreateFont(scale.Scale(height), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  FF_SWISS | DEFAULT_PITCH, DialogFace(scale));
}

}  // namespace

const fw::MessageMap CWizardDlg::messageMap{
    &fw::CDialog::messageMap,
    {
        fw::OnSysCommand(&CWizardDlg::OnSysCommand),
        fw::OnMessage(WM_PAINT, &CWizardDlg::OnPaint),
        fw::OnQueryDragIcon(&CWizardDlg::OnQueryDragIcon),
        fw::OnCommand(BN_CLICKED, IDC_EXIT, &CWizardDlg::OnExit),
        fw::OnCommand(BN_CLICKED, IDC_BACK, &CWizardDlg::OnBack),
        fw::OnCommand(BN_CLICKED, IDC_NEXT, &CWizardDlg::OnNext),
        fw::OnCommand(BN_CLICKED, IDC_STOP, &CWizardDlg::OnStop),
        fw::OnCommand(CBN_CLOSEUP, IDC_OPERATION, &CWizardDlg::OnOperationCloseUp),
        fw::OnCommand(BN_CLICKED, IDC_BROWSE, &CWizardDlg::OnBrowse),
        fw::OnMessage(WM_CLOSE, &CWizardDlg::OnClose),
        fw::OnTimer(&CWizardDlg::OnTimer),
        fw::OnDpiChanged(&CWizardDlg::OnDpiChanged),
        fw::OnDropFiles(&CWizardDlg::OnDropFiles),
        fw::OnMessage(TaskbarButtonCreatedMessage(), &CWizardDlg::OnTaskbarButtonCreated),
    }};

CWizardDlg::CWizardDlg(fw::CWnd* parent)
    : CDialog(IDD_WIZARD, parent),
      nextControlId(IDC_FIRST_PAGE_CONTROL),
      icon_(LoadIconW(fw::ResourceModule(), MAKEINTRESOURCEW(IDR_MAINFRAME))) {
  job.stopFlag = true;
}

CWizardDlg::~CWizardDlg() {
  run_.reset();
  ClearPageControls();
}

const fw::MessageMap* CWizardDlg::GetMessageMap() const { return &messageMap; }

void CWizardDlg::DoDataExchange(fw::CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  fw::DDX_Control(dx, IDC_EXIT, exitButton_);
  fw::DDX_Control(dx, IDC_BACK, backButton_);
  fw::DDX_Control(dx, IDC_NEXT, nextButton_);
}

BOOL CWizardDlg::OnInitDialog() {
  scale_ = fw::DpiScale::Of(m_hWnd);
  fw::LayOutOwnDpiChanges(m_hWnd);
  // Sized before it is centred.
  fw::SetClientSize(m_hWnd, scale_.Scale(kClientWidth), scale_.Scale(kClientHeight), scale_.dpi());
  CDialog::OnInitDialog();
  const auto templateFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  if (templateFont != nullptr) ::GetObjectW(templateFont, sizeof templateFont_, &templateFont_);
  templateFontDpi_ = scale_.dpi();
  ApplyScale();
  taskbar_ = std::make_unique<TaskbarProgress>(m_hWnd);
  // Run elevated, the window still takes a normal Explorer's drops (their data comes with
  // WM_COPYGLOBALDATA) and its taskbar's word.
  constexpr UINT kCopyGlobalData = 0x0049;
  fw::AllowFromLowerIntegrity(
      m_hWnd, {WM_DROPFILES, WM_COPYDATA, kCopyGlobalData, TaskbarButtonCreatedMessage()});
  ::DragAcceptFiles(m_hWnd, TRUE);
  if (HMENU systemMenu = GetSystemMenu(m_hWnd, FALSE)) {
    const std::wstring about = fw::LoadResourceString(IDS_ABOUTBOX);
    if (!about.empty()) {
      AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX, about.c_str());
    }
  }
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  ShowStep();
  ChooseFolderOf(openedOn);
  job.stopFlag = true;
  return TRUE;
}

CWizardDlg::Fonts CWizardDlg::MakeFonts() const {
  Fonts fonts;
  CreateDialogFont(fonts.heading, scale_, kHeadingFontHeight, FW_BOLD);
  CreateDialogFont(fonts.control, scale_, kControlFontHeight, FW_NORMAL);
  LOGFONTW button = templateFont_;
  button.lfHeight = scale_.ScaleFrom(templateFont_.lfHeight, templateFontDpi_);
  wcsncpy(button.lfFaceName, DialogFace(scale_), LF_FACESIZE - 1);
  fonts.button.CreateFontIndirect(button);
  return fonts;
}

void CWizardDlg::OnDpiChanged(UINT dpi, const RECT& suggested) {
  scale_ = fw::DpiScale(dpi);
  ::SetWindowPos(m_hWnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ApplyScale();
}

void CWizardDlg::OnTaskbarButtonCreated() { taskbar_->Reconnect(); }

// The About item has no handler of its own: everything goes to the default handling.
void CWizardDlg::OnSysCommand(UINT, LPARAM) { Default(); }

void CWizardDlg::OnPaint() {
  fw::CPaintDC dc(m_hWnd);
  RECT client;
  GetClientRect(m_hWnd, &client);
  const int width = client.right;
  const int height = client.bottom;

  const int headerHeight = scale_.Scale(kHeaderHeight);
  const int buttonBandHeight = scale_.Scale(kButtonBandHeight);

  // The DC's default pen and brush: a white band with a black frame, its lines one pixel wide
  // at any scale.
  dc.SelectObject(fonts_.heading.get());
  Rectangle(dc.get(), 0, 0, width, headerHeight);

  // On the band's own white: the background erase has left the face colour as the DC's text
  // background.
  SetBkMode(dc.get(), TRANSPARENT);
  const int titleLength = static_cast<int>(title_.size());
  SIZE extent{};
  GetTextExtentPoint32W(dc.get(), title_.c_str(), titleLength, &extent);
  TextOutW(dc.get(), width - extent.cx - scale_.Scale(kTitleRightMargin),
           headerHeight / 2 - extent.cy / 2, title_.c_str(), titleLength);

  // Drawn after the title: a long title runs under the logo.
  fw::CBitmap logo;
  logo.LoadBitmap(IDB_LOGO);
  const SIZE logoSize = logo.Size();
  fw::DrawBitmap(dc.get(), logo,
                 scale_.Scale(RECT{kLogoX, kLogoY, kLogoX + logoSize.cx, kLogoY + logoSize.cy}));

  // A pattern fill paints with the selected brush on every Windows version.
  dc.SelectStockObject(GRAY_BRUSH);
  PatBlt(dc.get(), 0, height - buttonBandHeight, width, buttonBandHeight, PATCOPY);
  MoveToEx(dc.get(), 0, height - buttonBandHeight, nullptr);
  LineTo(dc.get(), width, height - buttonBandHeight);

  // Nothing is left for the default handling to draw; the logo goes before the DC ends.
  Default();
}

HCURSOR CWizardDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(icon_); }

void CWizardDlg::OnExit() { AskToQuit(); }

void CWizardDlg::OnClose() { AskToQuit(); }

void CWizardDlg::AskToQuit() {
  // During a run, until a stop is confirmed, quitting is not offered at all.
  if (!(run_ ? run_->StopConfirmed() : job.stopFlag)) return;
  // The run waits while the user answers, as it does for the Stop question.
  if (run_) HoldRun();
  const bool quit = MessageBox(L"Quit Tarnmoss?", L"Request", MB_YESNO | MB_ICONQUESTION) == IDYES;
  if (run_) ReleaseRun();
  if (!quit) return;
  // A stopped run may still be unwinding: the window goes from view at once, and with the run.
  ShowWindow(m_hWnd, SW_HIDE);
  run_.reset();
  DestroyWindow();
}

void CWizardDlg::HoldRun() {
  run_->Hold();
  taskbar_->Show(TaskbarProgress::Look::kPaused);
}

void CWizardDlg::ReleaseRun() {
  taskbar_->Show(TaskbarProgress::Look::kBusy);
  run_->Release();
}

void CWizardDlg::OnOK() {
  if (!run_) CDialog::OnOK();
}

void CWizardDlg::OnCancel() {
  if (!run_) CDialog::OnCancel();
}

bool CWizardDlg::MayEnd() const { return !run_; }

void CWizardDlg::FocusOn(fw::CWnd& control) {
  if (::GetActiveWindow() != m_hWnd) return;
  // Enter does nothing during a run: the Stop button takes the focus without becoming the
  // default button.
  if (&control == stopButton_.get())
    control.SetFocus();
  else
    GotoDlgCtrl(control);
}

void CWizardDlg::TakeFocusFrom(const fw::CWnd& control) {
  if (control.HasFocus()) ::SetFocus(nullptr);
}
