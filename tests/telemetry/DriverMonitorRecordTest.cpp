/*
 * Checks the parser for the JSON form of driver-monitor records. It covers how IsDriverMonitorText
 * tells that form from other text, which texts ParseDriverMonitorRecord and
 * ParseDriverMonitorPosition reject, and how a value of the wrong kind marks only its own section
 * in damaged. It also checks that oversized or deeply nested input is survived. Each check parses
 * into a freshly built record, so an expected 0 or empty string for a field the text does not set
 * is the value the record held before parsing.
 */
#include "DriverMonitorRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only the first byte decides. A leading blank makes a text non-JSON, while "{" followed by
// anything, even broken JSON, counts as JSON. A null pointer gives false.
TEST(DriverMonitorRecord, FormIsDecidedByTheFirstCharacterOnly)
{
    struct Case {
        const char* text;
        bool json;
    };
    const Case cases[] = {
        {"{\"SPEED\":1}", true}, {"{", true}, {"{not json", true}, {" {\"SPEED\":1}", false},
        {"12,0,0,0,0/", false},  {"", false}, {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDriverMonitorText(c.text), c.json) << (c.text ? c.text : "(null)");
}

TEST(DriverMonitorRecord, FullRecord)
{
    const char* text =
        "{\"MODEL\":\"KOTR4\",\"VERSION\":\"2.0.11\",\"SERIAL\":123456,\"SPEEDUNIT\":1,\"SPEEDSOURCE\":2,"
        "\"SPEED\":64,\"GSENSOR\":{\"X\":5000,\"Y\":-500,\"Z\":0},"
        "\"GPS\":{\"FIX\":1,\"LA\":37.5,\"LO\":127},"
        "\"ALGO\":{\"PSR\":6,\"PFID\":1088,\"YAW\":-12,\"PITCH\":7,\"LEYE\":1,\"REYE\":2,\"MOUTH\":3},"
        "\"EXTRA\":[1,2,3]}";
    DriverMonitorRecord r;
    // ASSERT rather than EXPECT, because the field checks below mean nothing on a rejected text.
    // The unknown "EXTRA" array must be skipped without failing the parse.
    ASSERT_TRUE(ParseDriverMonitorRecord(text, r));
    EXPECT_EQ(r.model, "KOTR4");
    EXPECT_EQ(r.version, "2.0.11");
    EXPECT_EQ(r.serial, 123456);
    EXPECT_EQ(r.speedUnit, 1);
    EXPECT_EQ(r.speedSource, 2);
    EXPECT_EQ(r.speed, 64);
    // GSENSOR values come out divided by 5000: X 5000 gives 1.0, and Y -500 gives -0.1.
    EXPECT_DOUBLE_EQ(r.accelX, 1.0);
    EXPECT_DOUBLE_EQ(r.accelY, -0.1);
    EXPECT_DOUBLE_EQ(r.accelZ, 0.0);
    EXPECT_EQ(r.gpsFix, 1);
    EXPECT_DOUBLE_EQ(r.latitude, 37.5);
    EXPECT_DOUBLE_EQ(r.longitude, 127.0);  // an integer where a real is read
    EXPECT_EQ(r.psr, 6);
    // PFID 1088 is 0x440, so bits 0x400 and 0x40 are set and neither bit of 0xC is.
    EXPECT_EQ(r.pfid, 0x440);
    EXPECT_TRUE(r.pfid & 0x400);  // yawning
    EXPECT_TRUE(r.pfid & 0x40);   // drowsiness
    EXPECT_FALSE(r.pfid & 0xC);   // no distraction
    EXPECT_EQ(r.yaw, -12);
    EXPECT_EQ(r.pitch, 7);
    EXPECT_EQ(r.leftEye, 1);
    EXPECT_EQ(r.rightEye, 2);
    EXPECT_EQ(r.mouth, 3);
}

TEST(DriverMonitorRecord, TextsThatAreNotParsed)
{
    // Each text is malformed, followed by trailing text, a JSON value that is not an object
    // (array, number, string, null), or the comma-and-slash form.
    const char* const texts[] = {
        "",
        "{",
        "{\"SPEED\":10",
        "{\"SPEED\":10,}",
        "{\"SPEED\":10} trailing",
        "{'SPEED':10}",
        "[1,2]",
        "42",
        "\"text\"",
        "null",
        "12,0,0,0,0/0,0,0,0,0,0",
    };
    // Both parsers must refuse each text and leave speed at its default 0, so a refused text
    // writes nothing to that field.
    for (const char* text : texts) {
        DriverMonitorRecord r;
        EXPECT_FALSE(ParseDriverMonitorRecord(text, r)) << text;
        EXPECT_FALSE(ParseDriverMonitorPosition(text, r)) << text;
        EXPECT_EQ(r.speed, 0) << text;
    }
    DriverMonitorRecord r;
    EXPECT_FALSE(ParseDriverMonitorRecord(nullptr, r));
    EXPECT_FALSE(ParseDriverMonitorPosition(nullptr, r));
}

// A value of the wrong kind damages its section: none of the section's members is taken from
// the text (a wrong "SPEED" must not read as 0 km/h), and the other sections are read.
TEST(DriverMonitorRecord, ValuesOfTheWrongKindDamageTheirSectionOnly)
{
    struct Case {
        const char* name;
        const char* text;
        int speed, serial, gpsFix, pfid;
        double accelX, latitude;
        std::string model;
        unsigned damaged;
    };
    // Short aliases let each expected mask read as an OR of sections. Going by the cases below, V
    // covers top-level SPEED, SERIAL and MODEL, P covers GPS, M covers GSENSOR and D covers ALGO.
    constexpr unsigned V = kGroupVehicle, P = kGroupPosition, M = kGroupMotion, D = kGroupDriver;
    const Case cases[] = {
        {"real where an integer belongs", "{\"SPEED\":12.5,\"SERIAL\":7,\"GPS\":{\"FIX\":2}}", 0, 0, 2, 0, 0, 0, "", V},
        {"integral real is still a real", "{\"SPEED\":12.0,\"SERIAL\":1e2}", 0, 0, 0, 0, 0, 0, "", V},
        {"string where a number belongs", "{\"SPEED\":\"fast\",\"GPS\":{\"FIX\":2,\"LA\":\"37\"}}", 0, 0, 0, 0, 0, 0, "",
         V | P},
        {"parent of the wrong kind", "{\"GSENSOR\":5000,\"GPS\":[1],\"ALGO\":null,\"SPEED\":3}", 3, 0, 0, 0, 0, 0, "",
         M | P | D},
        {"number where a string belongs", "{\"MODEL\":4,\"SPEED\":3,\"ALGO\":{\"PFID\":4}}", 0, 0, 0, 4, 0, 0, "", V},
        {"boolean and null", "{\"SPEED\":true,\"SERIAL\":null,\"ALGO\":{\"PFID\":false,\"PSR\":2}}", 0, 0, 0, 0, 0, 0,
         "", V | D},
        {"real accepted as real", "{\"GSENSOR\":{\"X\":2500.0},\"GPS\":{\"LA\":-1.25e1}}", 0, 0, 0, 0, 0.5, -12.5, "", 0},
        {"nested keys only inside their parent", "{\"X\":5000,\"FIX\":3,\"PFID\":4,\"LA\":1}", 0, 0, 0, 0, 0, 0, "", 0},
        {"key names are upper case", "{\"speed\":5,\"Model\":\"KOTR4\",\"gps\":{\"FIX\":1}}", 0, 0, 0, 0, 0, 0, "", 0},
        {"integers keep their low 32 bits", "{\"SERIAL\":4294967297,\"SPEED\":18446744073709551615,\"ALGO\":{\"PFID\":-4294967296}}",
         -1, 1, 0, 0, 0, 0, "", 0},
        {"too large for any integer is a real", "{\"SERIAL\":99999999999999999999999,\"SPEED\":1}", 0, 0, 0, 0, 0, 0, "", V},
        {"escapes in strings", "{\"MODEL\":\"K\\u004fTR4\\n\"}", 0, 0, 0, 0, 0, 0, "KOTR4\n", 0},
        {"empty object", "{}", 0, 0, 0, 0, 0, 0, "", 0},
        {"blanks around the object", " \t{\"SPEED\":9}\n ", 9, 0, 0, 0, 0, 0, "", 0},
    };
    for (const Case& c : cases) {
        DriverMonitorRecord r;
        // Every case is still accepted as a whole; damage is reported per section, not by refusing
        // the text.
        ASSERT_TRUE(ParseDriverMonitorRecord(c.text, r)) << c.name;
        EXPECT_EQ(r.speed, c.speed) << c.name;
        EXPECT_EQ(r.serial, c.serial) << c.name;
        EXPECT_EQ(r.gpsFix, c.gpsFix) << c.name;
        EXPECT_EQ(r.pfid, c.pfid) << c.name;
        EXPECT_DOUBLE_EQ(r.accelX, c.accelX) << c.name;
        EXPECT_DOUBLE_EQ(r.latitude, c.latitude) << c.name;
        EXPECT_EQ(r.model, c.model) << c.name;
        EXPECT_EQ(r.damaged, c.damaged) << c.name;
    }
    // A damaged "GPS" places nothing, in the full and the map's reading alike.
    DriverMonitorRecord r;
    // LO as a string damages GPS, so HasFix is false despite FIX 1 and a valid latitude. Parsing
    // the corrected text into the same r then gives a fix, so the earlier damage does not carry
    // over.
    ASSERT_TRUE(ParseDriverMonitorPosition("{\"GPS\":{\"FIX\":1,\"LA\":37.5,\"LO\":\"127\"}}", r));
    EXPECT_FALSE(HasFix(r));
    ASSERT_TRUE(ParseDriverMonitorPosition("{\"GPS\":{\"FIX\":1,\"LA\":37.5,\"LO\":127}}", r));
    EXPECT_TRUE(HasFix(r));
}

TEST(DriverMonitorRecord, HostileInputDoesNoHarm)
{
    // The texts cover 100,000 nested brackets, a 1 MiB string, an exponent beyond any double, a
    // sign with no digits, and bytes that are not valid UTF-8. The explicit length 13 keeps the
    // NUL and the "{" in the last string, but c_str() hands the parser only the text before the
    // NUL.
    const std::string deep = "{\"A\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const std::string longString = "{\"MODEL\":\"" + std::string(1 << 20, 'x') + "\"}";
    const std::string texts[] = {
        deep,
        longString,
        "{\"SPEED\":1e999999}",
        "{\"SPEED\":-}",
        "{\"MODEL\":\"\xff\xfe\"}",
        std::string("{\"SPEED\":1}\0{", 13),
    };
    for (const std::string& text : texts) {
        DriverMonitorRecord r;
        // The results are ignored: the test only requires that neither parser crashes on any of
        // these texts.
        ParseDriverMonitorRecord(text.c_str(), r);
        ParseDriverMonitorPosition(text.c_str(), r);
    }
    DriverMonitorRecord r;
    // The long MODEL value must come through whole: all 1 << 20 = 1,048,576 characters.
    ASSERT_TRUE(ParseDriverMonitorRecord(longString.c_str(), r));
    EXPECT_EQ(r.model.size(), 1u << 20);
}

TEST(DriverMonitorRecord, PositionReadsOnlyTheGpsObject)
{
    DriverMonitorRecord r;
    // SPEED and GSENSOR are present in the text but must stay at their defaults, since only GPS is
    // read.
    ASSERT_TRUE(ParseDriverMonitorPosition(
        "{\"SPEED\":50,\"GSENSOR\":{\"X\":5000},\"GPS\":{\"FIX\":1,\"LA\":35.1,\"LO\":129.04}}", r));
    EXPECT_EQ(r.gpsFix, 1);
    EXPECT_DOUBLE_EQ(r.latitude, 35.1);
    EXPECT_DOUBLE_EQ(r.longitude, 129.04);
    EXPECT_EQ(r.speed, 0);
    EXPECT_DOUBLE_EQ(r.accelX, 0.0);

    // A fix that is no integer damages the whole position: no part of it is taken.
    ASSERT_TRUE(ParseDriverMonitorPosition("{\"GPS\":{\"FIX\":0.5,\"LA\":1,\"LO\":2}}", r));
    EXPECT_EQ(r.gpsFix, 0);
    EXPECT_DOUBLE_EQ(r.latitude, 0.0);
    EXPECT_DOUBLE_EQ(r.longitude, 0.0);
    // Only the position bit is set, because this reading touches no other section.
    EXPECT_EQ(r.damaged, kGroupPosition);
}

}  // namespace
