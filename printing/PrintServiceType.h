// The kind of an order for acknowledging and printing, derived from three texts of the order JSON.
#pragma once

#include "afxstr.h"

enum PRINT_SERVICE_TYPE {
    PRINT_SERVICE_TYPE_UNKNOWN = -1,
    PRINT_SERVICE_TYPE_TABLE = 0,
    PRINT_SERVICE_TYPE_PICKUP = 1,
    PRINT_SERVICE_TYPE_RESERVE = 2,
    PRINT_SERVICE_TYPE_PICKUP_RESERVED = 3,
    PRINT_SERVICE_TYPE_RESERVE_RESERVED = 4,
    PRINT_SERVICE_TYPE_DELIVERY = 5,
    PRINT_SERVICE_TYPE_DELIVERY_RESERVED = 6,
    PRINT_SERVICE_TYPE_PICKUP_DELIVERY = 7,  // a pickup order that a rider delivers
};

// Exact, case-sensitive comparison of whole texts; anything else is UNKNOWN (two ERROR lines).
// Stateless, callable from any thread. CPrintBase::GetEnumServiceType forwards here.
PRINT_SERVICE_TYPE GetEnumServiceType(const CString& serviceType, const CString& subServiceType,
                                      const CString& reserveFlag);

// Types 1 to 4.
bool IsPickupServiceType(int type);
// Types 5 to 7: no wait number on their courts, delivery copies and receipts.
bool IsDeliveryServiceType(int type);
