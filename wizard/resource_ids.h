#pragma once
// Ids shared by the resource script and the code.

#define IDD_WIZARD 102
#define IDS_ABOUTBOX 101
#define IDR_MAINFRAME 128
#define IDB_LOGO 133

#define IDC_EXIT 1002
#define IDC_OPERATION 1004
#define IDC_BACK 1006
#define IDC_NEXT 1007
#define IDC_BROWSE 1008
#define IDC_STOP 1009

// The system menu item that shows the about text.
#define IDM_ABOUTBOX 16
// Page controls without a fixed id take ids from here upward.
#define IDC_FIRST_PAGE_CONTROL 3000
