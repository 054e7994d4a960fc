// GetEnumServiceType: "serviceType", "subServiceType" and "reserveFlag" to PRINT_SERVICE_TYPE.
#include "PrintServiceType.h"
#include "CSimpleLog.h"

// Maps three order texts to one service type by checking the service text first and the other two
// only where they matter. For PICKUP, just an exact "N" means not reserved, so an empty flag gives
// PICKUP_RESERVED; RESERVE and DELIVERY are reserved only on an exact "Y". The two range tests
// below rely on the enum's numeric order.
PRINT_SERVICE_TYPE GetEnumServiceType(const CString& serviceType, const CString& subServiceType,
                                      const CString& reserveFlag)
{
    if (serviceType == "TABLE") return PRINT_SERVICE_TYPE_TABLE;
    if (serviceType == "PICKUP") {
        if (reserveFlag == "N")
            return subServiceType == "DELIVERY" ? PRINT_SERVICE_TYPE_PICKUP_DELIVERY : PRINT_SERVICE_TYPE_PICKUP;
        return PRINT_SERVICE_TYPE_PICKUP_RESERVED;
    }
    if (serviceType == "RESERVE")
        return reserveFlag == "Y" ? PRINT_SERVICE_TYPE_RESERVE_RESERVED : PRINT_SERVICE_TYPE_RESERVE;
    if (serviceType == "DELIVERY")
        return reserveFlag == "Y" ? PRINT_SERVICE_TYPE_DELIVERY_RESERVED : PRINT_SERVICE_TYPE_DELIVERY;

    const char* const name = "CPrintBase::GetEnumServiceType";
    LOG_ERROR("[%s] PRINT_SERVICE_TYPE_UNKNOWN !!!!!", name);
    LOG_ERROR("[%s] PRINT_SERVICE_TYPE_UNKNOWN... Service [%s] SubService [%s] ReserveFlag [%s]", name,
              (LPCSTR)serviceType, (LPCSTR)subServiceType, (LPCSTR)reserveFlag);
    return PRINT_SERVICE_TYPE_UNKNOWN;
}

bool IsPickupServiceType(int type)
{
    // A range test, so a new enum value placed between 1 and 4 would count as pickup.
    // PICKUP_DELIVERY is 7 and gives false here.
    return type >= PRINT_SERVICE_TYPE_PICKUP && type <= PRINT_SERVICE_TYPE_RESERVE_RESERVED;
}

bool IsDeliveryServiceType(int type)
{
    return type >= PRINT_SERVICE_TYPE_DELIVERY && type <= PRINT_SERVICE_TYPE_PICKUP_DELIVERY;
}
