// The LAN address rule of the printer port page: what a connection can use is saved, the rest refused.
#include "LanAddress.h"
#include <gtest/gtest.h>
#include <string>

namespace {
struct AddressCase {
    const char* text;
    bool usable;
};

TEST(LanAddress, DottedQuadsAndHostNamesPassEverythingElseIsRefused)
{
    const std::string longLabel(63, 'a'), tooLongLabel(64, 'a');
    const std::string longName = longLabel + "." + longLabel + "." + longLabel + "." + std::string(61, 'b');
    const AddressCase cases[] = {
        // Dotted form: four parts of 0-255.
        { "127.0.0.1", true }, { "192.168.0.50", true }, { "0.0.0.0", true }, { "255.255.255.255", true },
        { "10.0.0.9", true },
        { "127.0.0.300", false }, { "300.1.1.1", false }, { "256.0.0.1", false }, { "1.2.3.1000", false },
        { "127.1", false }, { "127.0.1", false }, { "1.2.3.4.5", false }, { "1.2.3.4.", false },
        { ".1.2.3", false }, { "1..2.3", false }, { "....", false }, { "1234", false }, { ".", false },
        { "1.2.3.99999999999999999999", false },
        // A leading zero would be read as octal by the system.
        { "192.168.001.010", false }, { "010.0.0.1", false }, { "1.2.3.00", false },
        // Host names: letters, digits, hyphens and dots.
        { "printer-1.local", true }, { "localhost", true }, { "KITCHEN", true }, { "p", true },
        { "2nd-floor.shop.example", true }, { "printer1", true }, { "1.2.3.4a", true }, { "a1.b2", true },
        { "printer_1", false }, { "printer-", false }, { "-printer", false }, { "printer..local", false },
        { "printer.local.", false }, { ".local", false }, { "printer.-x", false }, { "http://printer", false },
        { "printer:9100", false }, { "::1", false }, { "192.168.O.1", false }, { "printer.1", false },
        // Blanks and other text no connection can use.
        { "127.0.0. 1", false }, { "127.0.0.1 ", false }, { " 127.0.0.1", false }, { "   ", false },
        { "printer 1", false }, { "10.0.0.1\t", false }, { "주방프린터", false }, { "프린터.local", false },
        { "", false },
        { longLabel.c_str(), true }, { tooLongLabel.c_str(), false }, { longName.c_str(), true },
        { (longName + "b").c_str(), false },
    };
    for (const AddressCase& c : cases) EXPECT_EQ(IsUsableLanAddress(c.text), c.usable) << "[" << c.text << "]";
    EXPECT_FALSE(IsUsableLanAddress(nullptr));
}
}
