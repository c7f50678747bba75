// Maidenhead locator conversion: the reference points of the locator system
// (corners, square centres, completion of short locators).
#include <gtest/gtest.h>

#include <string>

#include "geo/udp/Maidenhead.h"

namespace {

struct LocatorCase {
    const char* locator;
    double longitude;
    double latitude;
    double tolerance;
};

// Values rounded to five decimals, hence the tolerance; the corners exact.
const LocatorCase kCases[] = {
    {"JJ00", 0.96215, 0.48108, 6e-6},
    {"AA00AA00AA", -180.0, -90.0, 0.0},
    {"RR99XX99XX", 179.99965, 89.99983, 6e-6},
    {"FN42AB", -71.95451, 42.06441, 6e-6},
    {"FN42", -71.03785, 42.48108, 6e-6},
    {"", 50.96215, 25.48108, 6e-6},
    {"LL55LL55LL", 50.96215, 25.48108, 6e-6},
    {"ABCDEFGHIJK", 0.0, 0.0, 0.0},   // eleven characters
};

TEST(Maidenhead, ReferencePoints)
{
    for (const LocatorCase& c : kCases) {
        SCOPED_TRACE(c.locator);
        EXPECT_NEAR(LocatorToLongitude(c.locator), c.longitude, c.tolerance);
        EXPECT_NEAR(LocatorToLatitude(c.locator), c.latitude, c.tolerance);
    }
}

TEST(Maidenhead, ShortLocatorLiesNearTheMiddleOfItsSquare)
{
    // A four-character locator is completed to 11/12 + 5/120 + 11/2880 of a
    // degree east and 11/24 + 5/240 + 11/5760 north of the square's corner.
    const double east = 11.0 / 12 + 5.0 / 120 + 11.0 / 2880;
    const double north = 11.0 / 24 + 5.0 / 240 + 11.0 / 5760;
    // JO62: field J (9), O (14), square 6, 2 -> corner 12 E, 52 N.
    EXPECT_NEAR(LocatorToLongitude("JO62"), 12.0 + east, 1e-12);
    EXPECT_NEAR(LocatorToLatitude("JO62"), 52.0 + north, 1e-12);
}

TEST(Maidenhead, LowerCaseFallsFarOutsideTheSquare)
{
    // 'f' - 'A' = 37: far beyond the 18 fields.
    EXPECT_GT(LocatorToLongitude("fn42"), 180.0 + 300.0);
    EXPECT_GT(LocatorToLatitude("fn42"), 90.0 + 200.0);
}

TEST(Maidenhead, NullIsZero)
{
    EXPECT_EQ(LocatorToLongitude(nullptr), 0.0);
    EXPECT_EQ(LocatorToLatitude(nullptr), 0.0);
}

}  // namespace
