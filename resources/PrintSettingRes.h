// Resource ids of the printer-settings window: template, controls, pictures and messages.
#pragma once

// Ties the printer-settings window's code to its resource script: one template, its buttons and
// copy counts, the pictures drawn for them and the texts it shows. Control numbers have to be
// unique within this window, while picture and text numbers have to be unique in the whole module
// that holds them.
#define IDD_PRINT_SETTING               130

// Common and printer-page buttons.
#define IDC_PS_SAVE                     1003
#define IDC_PS_PRINTTEST                1005
#define IDC_PS_TAB_PRINTER1             1034
#define IDC_PS_CLOSE                    1043
#define IDC_PS_TAB_PRINTER2             1048
#define IDC_PS_PAGE_PRINTER             1053
#define IDC_PS_PAGE_OWNER               1054

// Owner page: copy-count fields and their -/+ buttons.
#define IDC_PS_CNT_PICKUP_SHEET         1030
#define IDC_PS_CNT_PICKUP_RECEIPT       1031
#define IDC_PS_CNT_DELIVERY_SHEET       1032
#define IDC_PS_CNT_DELIVERY_RECEIPT     1033
#define IDC_PS_PICKUP_SHEET_MINUS       1044
#define IDC_PS_PICKUP_SHEET_PLUS        1045
#define IDC_PS_DELIVERY_SHEET_MINUS     1046
#define IDC_PS_DELIVERY_SHEET_PLUS      1047
#define IDC_PS_PICKUP_RECEIPT_MINUS     1049
#define IDC_PS_PICKUP_RECEIPT_PLUS      1050
#define IDC_PS_DELIVERY_RECEIPT_MINUS   1051
#define IDC_PS_DELIVERY_RECEIPT_PLUS    1052

// Owner page: size groups (S, M, L) and on/off pairs.
#define IDC_PS_CUSTOMER_M               1055
#define IDC_PS_CUSTOMER_L               1056
#define IDC_PS_RIDER_M                  1057
#define IDC_PS_RIDER_L                  1058
#define IDC_PS_CUSTOMER_S               1059
#define IDC_PS_RIDER_S                  1060
#define IDC_PS_ORIGIN_SIZE_M            1061
#define IDC_PS_ORIGIN_SIZE_L            1062
#define IDC_PS_ORIGIN_SIZE_S            1063
#define IDC_PS_OPTIONGROUP_ON           1064
#define IDC_PS_MENUNAME_S               1065
#define IDC_PS_MENUNAME_M               1066
#define IDC_PS_MENUNAME_L               1067
#define IDC_PS_OPTIONGROUP_OFF          1068
#define IDC_PS_ORIGIN_ON                1071
#define IDC_PS_ORIGIN_OFF               1072

// Pictures (drawn by draw_print_setting_pictures.py).
#define IDB_PS_PRINTTEST                133
#define IDB_PS_SAVE                     134
#define IDB_PS_CLOSE                    159
#define IDB_PS_MINUS                    160
#define IDB_PS_PLUS                     161
#define IDB_PS_TAB_PRINTER1_OFF         167
#define IDB_PS_TAB_PRINTER1_ON          168
#define IDB_PS_TAB_PRINTER2_OFF         169
#define IDB_PS_TAB_PRINTER2_ON          170
#define IDB_PS_BACKGROUND_PRINTER       197
#define IDB_PS_BACKGROUND_OWNER         198
// Here ON has the lower number, against OFF first for the owner page and the tabs, so the ON
// picture isn't simply OFF plus one.
#define IDB_PS_PAGE_PRINTER_ON          199
#define IDB_PS_PAGE_PRINTER_OFF         227
#define IDB_PS_PAGE_OWNER_OFF           229
#define IDB_PS_PAGE_OWNER_ON            230
#define IDB_PS_SIZE_S_OFF               292
#define IDB_PS_SIZE_S_ON                293
#define IDB_PS_SIZE_M_OFF               294
#define IDB_PS_SIZE_M_ON                295
#define IDB_PS_SIZE_L_OFF               296
#define IDB_PS_SIZE_L_ON                297
#define IDB_PS_PRINT_ON_OFF             298
#define IDB_PS_PRINT_ON_ON              299
#define IDB_PS_PRINT_OFF_OFF            300
// The next number, 302, is taken by a picture in PrintSettingSubRes.h.
#define IDB_PS_PRINT_OFF_ON             301

// Messages, "%d" the printer number.
#define IDS_PS_PRINTER_INVALID          102
#define IDS_PS_PRINTER_UNREACHABLE      103
#define IDS_PS_PRINTTEST_DONE           104
#define IDS_PS_SAVED                    114
#define IDS_PS_SAVE_FAILED              115
#define IDS_PS_SAVE_CHANGES             117
#define IDS_PS_PRINTER_UNUSED           118
#define IDS_PS_PRINTER_BUSY             145
