// Order kinds from "serviceType", "subServiceType" and "reserveFlag".
#include "PrintServiceType.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

namespace {
// Checks how three order strings map to a kind number, which kinds count as pickup or delivery,
// and what is logged when no kind fits. A table drives the mapping, with -1 expected for an
// unknown service.
struct KindCase {
    const char* service;
    const char* sub;
    const char* reserve;
    int expected;
};

class ServiceTypeTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(ServiceTypeTest, Derives)
{
    const KindCase& c = GetParam();
    EXPECT_EQ((int)GetEnumServiceType(c.service, c.sub, c.reserve), c.expected)
        << c.service << "/" << c.sub << "/" << c.reserve;
}

// Case and spaces count: "Table" and "TABLE " both give -1. For PICKUP the flag decides first:
// anything but "N" gives 3, even with DELIVERY as sub-service, while "N" gives 1, or 7 with
// DELIVERY.
INSTANTIATE_TEST_SUITE_P(Table, ServiceTypeTest, ::testing::Values(
    KindCase{ "TABLE", "", "", 0 },
    KindCase{ "TABLE", "DELIVERY", "Y", 0 },
    KindCase{ "PICKUP", "", "N", 1 },
    KindCase{ "PICKUP", "DELIVERY", "N", 7 },
    KindCase{ "PICKUP", "delivery", "N", 1 },
    KindCase{ "PICKUP", "", "", 3 },
    KindCase{ "PICKUP", "DELIVERY", "Y", 3 },
    KindCase{ "PICKUP", "", "n", 3 },
    KindCase{ "RESERVE", "", "Y", 4 },
    KindCase{ "RESERVE", "", "y", 2 },
    KindCase{ "RESERVE", "", "", 2 },
    KindCase{ "DELIVERY", "", "", 5 },
    KindCase{ "DELIVERY", "DELIVERY", "N", 5 },
    KindCase{ "DELIVERY", "DELIVERY", "Y", 6 },
    KindCase{ "Table", "", "", -1 },
    KindCase{ "", "", "", -1 },
    KindCase{ "TABLE ", "", "", -1 }));

TEST(ServiceTypeGroupsTest, PickupAndDeliveryGroups)
{
    // Runs one past each end of kinds 0 to 7. Kind 7, though its service is PICKUP, belongs to the
    // delivery group only.
    for (int t = -1; t <= 8; ++t) {
        EXPECT_EQ(IsPickupServiceType(t), t >= 1 && t <= 4) << t;
        EXPECT_EQ(IsDeliveryServiceType(t), t >= 5 && t <= 7) << t;
    }
}

TEST(ServiceTypeLogTest, UnknownKindLogsTwoErrorLines)
{
    StartTestLog();
    // The log may already hold text, so only what is added after this point is searched.
    size_t before = TestLogText().size();
    EXPECT_EQ(GetEnumServiceType("Table", "SUB", "N"), PRINT_SERVICE_TYPE_UNKNOWN);
    std::string added = TestLogText().substr(before);
    EXPECT_NE(added.find("[ERROR] [CPrintBase::GetEnumServiceType] PRINT_SERVICE_TYPE_UNKNOWN !!!!!\r\n"),
              std::string::npos);
    EXPECT_NE(added.find("[ERROR] [CPrintBase::GetEnumServiceType] PRINT_SERVICE_TYPE_UNKNOWN... Service [Table] "
                         "SubService [SUB] ReserveFlag [N]\r\n"), std::string::npos);
}
}
