// What one print request asks for: the bits of a request's print type.
#pragma once

enum PRINT_TYPE {
    PRINT_TYPE_ORDER_SHEET = 0x1,        // kitchen order sheet
    PRINT_TYPE_PAYMENT = 0x2,            // customer receipt
    PRINT_TYPE_PAYMENT_DELIVERY = 0x4,   // delivery receipt
    PRINT_TYPE_SALES = 0x100,            // sales summary
    PRINT_TYPE_TEST_PAGE = 0x10000000,   // printer test page; only captions name it, the worker never gets it
};
