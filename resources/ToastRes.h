// Resource ids of the toast window: template, controls and the button's picture.
#pragma once

#define IDD_TOAST                   177

#define IDC_TOAST_BUTTON            1029
#define IDC_TOAST_BODY              1062
#define IDC_TOAST_TITLE             1063

#define IDB_TOAST_BUTTON            306
