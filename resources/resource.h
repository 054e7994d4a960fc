// Resource ids of KestoOrder.
#pragma once

// Gives numeric ids to dialogs, strings, a control and menu commands; ids need to differ only
// within one kind, so a dialog and a string could share a number.
#define IDR_MAINFRAME            128
#define IDD_ABOUTBOX             100
#define IDD_KESTOORDER_DIALOG    102
#define IDR_TRAY_MENU            131

#define IDS_ABOUTBOX             101
#define IDS_CLOSE_QUESTION       109
#define IDS_PRINTER_CHECK_FAIL   110
#define IDS_PRINTSETTING_FAIL    111
#define IDS_WILTANDLL_LOAD_FAIL  112
#define IDS_FUNCTION_FAIL        119
#define IDS_CRASH_NOTICE         121

#define IDC_STATIC_MAIN          1000

#define ID_TRAY_PRINT_SETTING    32777
#define ID_TRAY_CLOSE            32773
