// Resource ids of the printer port page: template, controls and pictures.
#pragma once

// Names the parts of the port page, where a printer's connection (serial, USB or LAN), its use for
// orders and receipts and its line feed are chosen.
#define IDD_PRINT_SETTING_SUB        164

// Numbers from 1030 on also occur in PrintSettingRes.h: 1034 is both IDC_PSUB_ORDER_USE and
// IDC_PS_TAB_PRINTER1. A control must therefore be looked up in its own window.
#define IDC_PSUB_TYPE_SERIAL         1030
#define IDC_PSUB_TYPE_USB            1032
#define IDC_PSUB_TYPE_LAN            1033
#define IDC_PSUB_ORDER_USE           1034
#define IDC_PSUB_RECEIPT_USE         1035
#define IDC_PSUB_SERIAL_CHECKING     1036
#define IDC_PSUB_SERIAL_PORT         1037
#define IDC_PSUB_BAUD_RATE           1038
#define IDC_PSUB_LAN_IP              1039
#define IDC_PSUB_LAN_PORT            1040
#define IDC_PSUB_USB_PRINTER         1041
#define IDC_PSUB_USB_CHECKING        1042
#define IDC_PSUB_ORDER_NOT_USE       1043
#define IDC_PSUB_RECEIPT_NOT_USE     1044
#define IDC_PSUB_LINE_FEED           1045

#define IDB_PSUB_CHECKING            132
#define IDB_PSUB_SERIAL_OFF          205
#define IDB_PSUB_SERIAL_ON           206
#define IDB_PSUB_LAN_OFF             207
#define IDB_PSUB_LAN_ON              208
#define IDB_PSUB_USB_OFF             209
#define IDB_PSUB_USB_ON              210
// ON comes first here and in the "not use" pair, but second for the connection types (205 off, 206
// on).
#define IDB_PSUB_USE_ON              215
#define IDB_PSUB_USE_OFF             216
#define IDB_PSUB_LIST_ARROW_SHORT    260
#define IDB_PSUB_LIST_ARROW          262
#define IDB_PSUB_LABEL_LAN_IP        270
#define IDB_PSUB_LABEL_LAN_PORT      272
#define IDB_PSUB_LABEL_LINE_FEED     274
#define IDB_PSUB_LABEL_SERIAL_PORT   276
#define IDB_PSUB_LABEL_BAUD_RATE     278
#define IDB_PSUB_LABEL_USB_LOOKUP    282
#define IDB_PSUB_LABEL_USB_CHOICE    284
#define IDB_PSUB_NOT_USE_ON          288
#define IDB_PSUB_NOT_USE_OFF         289
#define IDB_PSUB_BACKGROUND          302
