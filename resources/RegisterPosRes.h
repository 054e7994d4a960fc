// Resource ids of the registration (login) window: template, controls, pictures and messages.
#pragma once

// Names what the login window is built from: two edit fields, an on-screen number pad, the two
// login modes, and the pictures and messages that go with them.
#define IDD_REGISTER_POS            129

#define IDC_REG_EDIT_FIRST          1000
#define IDC_REG_EDIT_SECOND         1001
// Keys 1 to 9 run in order with 0 behind them, so the number minus 1001 is the digit (1006 gives
// 5), except that the 0 key gives 10.
#define IDC_REG_KEY_1               1002
#define IDC_REG_KEY_2               1003
#define IDC_REG_KEY_3               1004
#define IDC_REG_KEY_4               1005
#define IDC_REG_KEY_5               1006
#define IDC_REG_KEY_6               1007
#define IDC_REG_KEY_7               1008
#define IDC_REG_KEY_8               1009
#define IDC_REG_KEY_9               1010
#define IDC_REG_KEY_0               1011
#define IDC_REG_KEY_CLEAR           1012
#define IDC_REG_KEY_BACK            1013
#define IDC_REG_UNINSTALL           1014
#define IDC_REG_CANCEL              1028
#define IDC_REG_OK                  1029
#define IDC_REG_MODE_BSNUM          1043
#define IDC_REG_MODE_ADMIN          1044
#define IDC_REG_FIND_ID             1045
#define IDC_REG_FIND_PW             1046

#define IDB_REG_CANCEL              144
#define IDB_REG_OK                  145
// The pictures start with 0, unlike the controls: 146 plus the digit, so 5 is 151. One offset
// can't serve both lists.
#define IDB_REG_KEY_0               146
#define IDB_REG_KEY_1               147
#define IDB_REG_KEY_2               148
#define IDB_REG_KEY_3               149
#define IDB_REG_KEY_4               150
#define IDB_REG_KEY_5               151
#define IDB_REG_KEY_6               152
#define IDB_REG_KEY_7               153
#define IDB_REG_KEY_8               154
#define IDB_REG_KEY_9               155
#define IDB_REG_KEY_CLEAR           156
#define IDB_REG_KEY_BACK            157
#define IDB_REG_BACKGROUND          158
#define IDB_REG_MODE_BSNUM          180
#define IDB_REG_MODE_ADMIN          181
// Each tab has its OFF picture directly before its ON picture.
#define IDB_REG_TAB_BSNUM_OFF       182
#define IDB_REG_TAB_BSNUM_ON        183
#define IDB_REG_TAB_ADMIN_OFF       184
#define IDB_REG_TAB_ADMIN_ON        185
#define IDB_REG_FIND_ID             186
#define IDB_REG_FIND_PW             187
#define IDB_REG_UNINSTALL           305

// These texts share their number range with those of PrintSettingRes.h, and no number is used in
// both.
#define IDS_REG_SHOP_MISMATCH       105
#define IDS_REG_UNINSTALL_QUESTION  106
#define IDS_REG_UNINSTALL_FAIL      107
#define IDS_REG_SERVER_UNREACHABLE  122
#define IDS_REG_UNDEFINED_ERROR     123
#define IDS_REG_SAVE_FAILED         124
#define IDS_REG_UPDATE_DLL          126
#define IDS_REG_ENTER_LOGIN         127
