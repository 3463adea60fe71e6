/*
 * Checks the parser for the comma-and-slash telemetry text. Its "/"-separated groups (vehicle,
 * position, motion, device) fill TelemetryRecord field by field in order. The tests cover the full
 * record, which short or odd texts are accepted, and how a damaged group is marked in damaged
 * while the other groups are still read. They also check that each parse starts from default
 * values, that ParseTelemetryPosition reads only groups one to three, and how
 * FormatFirmwareVersion prints a version.
 */
#include "TelemetryRecord.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace {

// The four groups hold 5, 6, 9 and 6 fields, and group 4 opens with the dotted version 1.2.5. Each
// reserved field holds its own position number (6, 8, 11, 18 to 20, 26), so a field read one place
// off shows at once.
constexpr const char* kFull =
    "87,2450,1,0,1/6,3,8,37.566535,126.977969,11/0.125,-0.5,1.0,2,4,3,18,19,20/1.2.5,145,1,26,2,80";

TEST(TelemetryRecord, FullTextFillsEveryFieldInOrder)
{
    TelemetryRecord r;
    ASSERT_TRUE(ParseTelemetryRecord(kFull, r));
    EXPECT_EQ(r.speed, 87);
    EXPECT_EQ(r.rpm, 2450);
    EXPECT_EQ(r.leftSignal, 1);
    EXPECT_EQ(r.rightSignal, 0);
    EXPECT_EQ(r.brake, 1);
    EXPECT_EQ(r.reserved6, 6);
    EXPECT_EQ(r.gpsFix, 3);
    EXPECT_EQ(r.reserved8, 8);
    EXPECT_DOUBLE_EQ(r.latitude, 37.566535);
    EXPECT_DOUBLE_EQ(r.longitude, 126.977969);
    EXPECT_EQ(r.reserved11, 11);
    EXPECT_FLOAT_EQ(r.accelX, 0.125f);
    EXPECT_FLOAT_EQ(r.accelY, -0.5f);
    EXPECT_FLOAT_EQ(r.accelZ, 1.0f);
    EXPECT_EQ(r.laneDeparture, 2);
    EXPECT_EQ(r.frontVehicle, 4);
    EXPECT_EQ(r.pedestrian, 3);
    EXPECT_EQ(r.reserved18, 18);
    EXPECT_EQ(r.reserved19, 19);
    EXPECT_EQ(r.reserved20, 20);
    EXPECT_EQ(r.fwMajor, 1);
    EXPECT_EQ(r.fwMinor, 2);
    EXPECT_EQ(r.fwPatch, 5);
    EXPECT_EQ(r.deviceCode, 145);
    EXPECT_EQ(r.speedUnit, 1);
    EXPECT_EQ(r.reserved26, 26);
    EXPECT_EQ(r.signState, 2);
    EXPECT_EQ(r.signSpeed, 80);
    // The parse fills the three version numbers but leaves versionText empty.
    EXPECT_TRUE(r.versionText.empty());
}

// One row per text: whether it is accepted, plus seven fields that show how far the scan got. An
// expected -1 in speed or rpm means that field was never read, and 3 is signState's starting
// value.
struct Case {
    const char* name;
    const char* text;
    bool accepted;
    int speed, rpm, rightSignal, gpsFix, speedUnit, signState, signSpeed;
};

TEST(TelemetryRecord, ShortWrongAndOddTexts)
{
    // Acceptance needs speed and rpm both read and non-negative: "0,0" passes, "10" fails with rpm
    // left at -1, and negative values are stored although the text is refused. In "a position
    // group cut short" the second field is 2, yet gpsFix stays 0 because the short group is
    // damaged. Values outside the known sets, such as signState 9, are stored as given.
    const Case cases[] = {
        {"ends after group 3", "50,900,0,1,0/0,2,0,1.5,2.5,0/0.1,0.2,0.3,0,0,0,0,0,0", true, 50, 900, 1, 2, 0, 3, 0},
        {"group 4 cut after the device code", "50,900,0,1,0/0,2,0,1.5,2.5,0/0.1,0.2,0.3,0,0,0,0,0,0/1.0.3,80", true,
         50, 900, 1, 2, 0, 3, 0},
        {"negative speed", "-1,900,0,0,0/0,2,0,0,0,0/0,0,0,0,0,0,0,0,0/1.0.3,80,1,0,0,50", false, -1, 900, 0, 2, 1, 0, 50},
        {"negative rpm", "10,-5,0,0,0/0,2,0,0,0,0/0,0,0,0,0,0,0,0,0/1.0.3,80,1,0,0,50", false, 10, -5, 0, 2, 1, 0, 50},
        {"zero speed and rpm", "0,0", true, 0, 0, 0, 0, 0, 3, 0},
        {"speed only", "10", false, 10, -1, 0, 0, 0, 3, 0},
        {"no number at all", "hello", false, -1, -1, 0, 0, 0, 3, 0},
        {"a blank before '{'", " {\"SPEED\":1}", false, -1, -1, 0, 0, 0, 3, 0},
        {"wrong separator stops the scan", "10,20,1;1,1/0,2", true, 10, 20, 0, 0, 0, 3, 0},
        {"'/' where ',' belongs", "10,20,1,1,1,0,2", true, 10, 20, 1, 0, 0, 3, 0},
        {"blanks before numbers are skipped", " 10, 20, 1, 1, 1/ 0, 2, 0, 1.5, 2.5, 0 ", true, 10, 20, 1, 2, 0, 3, 0},
        {"a position group cut short gives no fix", "10,20,1,1,1/0,2", true, 10, 20, 1, 0, 0, 3, 0},
        {"values outside the known sets", "1,1,9,9,9/0,0,0,0,0,0/0,0,0,7,9,9,0,0,0/0.0.0,0,5,0,9,35", true, 1, 1, 9, 0,
         5, 9, 35},
        {"huge numbers do no harm", "99999999999999999999999,1", false, -1, 1, 0, 0, 0, 3, 0},
    };
    for (const Case& c : cases) {
        TelemetryRecord r;
        bool accepted = ParseTelemetryRecord(c.text, r);
        EXPECT_EQ(accepted, c.accepted) << c.name;
        if (std::string(c.name) == "huge numbers do no harm")
            continue;  // the saturated value is the C library's business
        EXPECT_EQ(r.speed, c.speed) << c.name;
        EXPECT_EQ(r.rpm, c.rpm) << c.name;
        EXPECT_EQ(r.rightSignal, c.rightSignal) << c.name;
        EXPECT_EQ(r.gpsFix, c.gpsFix) << c.name;
        EXPECT_EQ(r.speedUnit, c.speedUnit) << c.name;
        EXPECT_EQ(r.signState, c.signState) << c.name;
        EXPECT_EQ(r.signSpeed, c.signSpeed) << c.name;
    }
}

// Each "/" group is read on its own: a damaged one (wrong field count, a value that is no
// number) is marked and keeps its starting values, and does not take the groups after it down.
TEST(TelemetryRecord, ADamagedGroupTellsNothingAndTheOthersAreStillRead)
{
    struct DamageCase {
        const char* name;
        const char* text;
        bool accepted;
        unsigned damaged;
        int gpsFix;
        double latitude;
        float accelX;
        int speedUnit;
    };
    // Well-formed position and motion groups are reused in every text, so a change in gpsFix,
    // latitude or accelX comes from the group under test.
    constexpr const char* g2 = "0,3,0,37.5,127.25,0";
    constexpr const char* g3 = "0.5,0,1,0,0,0,0,0,0";
    const std::string whole = std::string("100,2000,0,0,0/") + g2 + "/" + g3;
    // The array owns the strings, so the c_str() pointers kept in cases stay valid through the
    // loop.
    const std::string texts[] = {
        std::string("50,2000,0,0/") + g2 + "/" + g3 + "/1.2.5,145,1,0,3,0",
        whole + "/145,1,0,3,0",
        whole + "/1.2.5,145",
        "100,2000,0,0,0/0,3,0,north,127.25,0/" + std::string(g3) + "/1.2.5,145,1,0,3,0",
        whole.substr(0, whole.rfind('/')) + "/0.5,0,1,0,0,0,0,0,0,0/1.2.5,145,1,0,3,0",
        whole + "/1.2.5,145,1,0,3,0/9",
        whole,
        whole + "/1.2.5,145,1,0,3,0 \r\n",
        "100,2000,0,0,0/0,3,0,nan,1e400,0/" + std::string(g3),
    };
    // In "a field too many", group 3 gets ten fields, so motion is damaged and accelX stays 0
    // though the text says 0.5. speedUnit 1 shows that group 4 after it was still read. Rows whose
    // group 4 is damaged keep speedUnit at 0.
    const DamageCase cases[] = {
        {"short first group", texts[0].c_str(), true, kGroupVehicle, 3, 37.5, 0.5f, 1},
        {"last group without the firmware", texts[1].c_str(), true, kGroupDevice, 3, 37.5, 0.5f, 0},
        {"last group cut after the device code", texts[2].c_str(), true, kGroupDevice, 3, 37.5, 0.5f, 0},
        {"a latitude that is no number", texts[3].c_str(), true, kGroupPosition, 0, 0.0, 0.5f, 1},
        {"a field too many", texts[4].c_str(), true, kGroupMotion, 3, 37.5, 0.0f, 1},
        {"a fifth group", texts[5].c_str(), true, kGroupDevice, 3, 37.5, 0.5f, 0},
        {"ends after group 3", texts[6].c_str(), true, 0, 3, 37.5, 0.5f, 0},
        {"blanks and a line break at the end", texts[7].c_str(), true, 0, 3, 37.5, 0.5f, 1},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        TelemetryRecord r;
        EXPECT_EQ(ParseTelemetryRecord(c.text, r), c.accepted);
        EXPECT_EQ(r.damaged, c.damaged);
        EXPECT_EQ(r.gpsFix, c.gpsFix);
        EXPECT_DOUBLE_EQ(r.latitude, c.latitude);
        EXPECT_FLOAT_EQ(r.accelX, c.accelX);
        EXPECT_EQ(r.speedUnit, c.speedUnit);
        // HasFix is tied to gpsFix above 1; the rows only use 3 and 0, one on each side of that
        // line.
        EXPECT_EQ(HasFix(r), c.gpsFix > 1);
        // The map's reading of groups 1 to 3 agrees, whatever group 4 holds.
        TelemetryRecord position;
        ASSERT_TRUE(ParseTelemetryPosition(c.text, position));
        EXPECT_EQ(HasFix(position), HasFix(r));
        // The position parser never reads group 4, so its mask equals the full parse's with the
        // device bit cleared.
        EXPECT_EQ(position.damaged, r.damaged & ~kGroupDevice);
    }
    // Numbers that are not finite are numbers to the reader: whoever writes them decides.
    TelemetryRecord r;
    // "nan" and 1e400 (beyond a double's range, read as infinity) still count as numbers, so group
    // 2 is not damaged.
    ASSERT_TRUE(ParseTelemetryRecord(texts[8].c_str(), r));
    EXPECT_EQ(r.damaged, 0u);
    EXPECT_TRUE(std::isnan(r.latitude));
    EXPECT_TRUE(std::isinf(r.longitude));
}

TEST(TelemetryRecord, EmptyTextIsNotParsedAndAnOldRecordDoesNotLeakIn)
{
    TelemetryRecord r;
    ASSERT_TRUE(ParseTelemetryRecord(kFull, r));
    EXPECT_FALSE(ParseTelemetryRecord("", r));
    EXPECT_FALSE(ParseTelemetryRecord(nullptr, r));
    // A short text after a full one starts from the defined values, not the last record.
    ASSERT_TRUE(ParseTelemetryRecord("5,6", r));
    EXPECT_EQ(r.gpsFix, 0);
    EXPECT_EQ(r.signSpeed, 0);
    EXPECT_EQ(r.signState, 3);
    EXPECT_EQ(r.speedUnit, 0);
}

TEST(TelemetryRecord, PositionReadsGroupsOneToThreeOnly)
{
    TelemetryRecord r;
    // Groups one to three match the full parse, down to reserved20, while every group 4 field
    // keeps its starting value.
    ASSERT_TRUE(ParseTelemetryPosition(kFull, r));
    EXPECT_EQ(r.speed, 87);
    EXPECT_EQ(r.gpsFix, 3);
    EXPECT_DOUBLE_EQ(r.latitude, 37.566535);
    EXPECT_DOUBLE_EQ(r.longitude, 126.977969);
    EXPECT_EQ(r.reserved20, 20);
    EXPECT_EQ(r.fwMajor, 0);  // group 4 is not read
    EXPECT_EQ(r.speedUnit, 0);
    EXPECT_EQ(r.signSpeed, 0);

    // Speed and rpm of -1, which the full parse refuses, are accepted here, and group 2 is still
    // read.
    ASSERT_TRUE(ParseTelemetryPosition("-1,-1,0,0,0/0,2,0,-33.5,151.25,0", r));  // no acceptance test
    EXPECT_EQ(r.gpsFix, 2);
    EXPECT_DOUBLE_EQ(r.latitude, -33.5);
    EXPECT_DOUBLE_EQ(r.longitude, 151.25);

    // The position parser accepts "junk" but finds no fix; only the empty text is refused.
    ASSERT_TRUE(ParseTelemetryPosition("junk", r));
    EXPECT_EQ(r.gpsFix, 0);
    EXPECT_FALSE(ParseTelemetryPosition("", r));
}

TEST(TelemetryRecord, FirmwareVersionText)
{
    struct VersionCase {
        int major, minor, patch;
        const char* text;
    };
    // The patch is padded to two digits (5 prints as 05, 0 as 00), while major and minor are not
    // padded. Three-digit and negative parts print as they are, and INT_MIN in every part must not
    // break the formatting.
    const VersionCase cases[] = {
        {1, 2, 5, "1.2.05"},
        {1, 2, 123, "1.2.123"},
        {0, 0, 0, "0.0.00"},
        {10, 20, 30, "10.20.30"},
        {-1, 2, -3, "-1.2.-3"},
        {INT_MIN, INT_MIN, INT_MIN, "-2147483648.-2147483648.-2147483648"},
    };
    for (const VersionCase& c : cases)
        EXPECT_EQ(FormatFirmwareVersion(c.major, c.minor, c.patch), c.text);
}

}  // namespace
