// Resource ids of KestoOrderLauncher.
#pragma once

// Numbers the launcher's icon, dialogs, texts and progress controls, so that its code and its
// resource script name them alike.
#define IDR_MAINFRAME                 128
#define IDD_ABOUTBOX                  100
#define IDD_KESTOORDERLAUNCHER_DIALOG 102

#define IDM_ABOUTBOX                  0x0010

// String ids are a number space apart from dialog ids, so 102 can be both a text and the dialog
// template.
#define IDS_ABOUTBOX                  101
#define IDS_MAIN_PROGRAM_RUNNING      102
#define IDS_STATUS_GET_LIST           103
#define IDS_STATUS_CHECK              104
#define IDS_STATUS_BACKUP             105
#define IDS_STATUS_BACKUP_FAIL        106
#define IDS_STATUS_DOWNLOAD           107
#define IDS_STATUS_DELETE_BACKUP      108
#define IDS_STATUS_RECOVER            109
#define IDS_RESULT_FAIL               110
#define IDS_RESULT_LATEST             111
#define IDS_RESULT_UPDATED            112
#define IDS_LAUNCHER_RUNNING          113

#define IDC_STATIC_STATUS             1000
#define IDC_PROGRESS_UPDATE           1001
#define IDC_STATIC_COUNT              1002
