/*
 * Exercises LoadViewerConfig and SaveViewerModel against Config.ini in the working directory. The
 * Model key under [Settings] picks the global device_model by prefix, falling back to VRAN3. A
 * Debug value beginning with "On" opens log.txt, which is emptied and held with an exclusive
 * flock. Each test writes files, loads or saves, then checks device_model, ViewerLogOpen and what
 * is on disk. TearDown reloads an empty config so logging is off and the model is reset before the
 * next test.
 */
#include "CFileLog.h"
#include "TempDir.h"
#include "ViewerConfig.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

namespace {

// Each test runs in a fresh working directory, where the viewer keeps
// Config.ini and log.txt.
class ViewerConfigTest : public ::testing::Test {
protected:
    void SetUp() override { dir_.Enter(); }
    void TearDown() override
    {
        // Let go of any log.txt before the directory goes.
        WriteFile("Config.ini", "");
        LoadViewerConfig();
        // Puts the global back to VRAN3 explicitly, so no test sees a model left behind by the one
        // before.
        device_model = VRAN3;
    }
    TempDir dir_;
};

// True when another process, taking the lock as a cooperating program would,
// gets log.txt.
bool AnotherProcessCanLock(const char* path)
{
    // The child opens its own descriptor and tries a non-blocking exclusive flock; its exit status
    // alone tells the parent whether both succeeded.
    pid_t child = fork();
    if (child == 0) {
        int fd = open(path, O_WRONLY);
        // _exit leaves the forked child without running the test process's exit handlers or
        // flushing its copied stdio buffers.
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal counts as not having got the lock.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(ViewerConfigTest, ModelIsChosenByPrefix)
{
    struct Case {
        std::optional<std::string> file;  // no file when empty
        DeviceModel expected;
    };
    // Matching is by prefix: "VRAN2Xplus" begins with "VRAN2X", so it gives VRAN2X. "VRAN2" is
    // shorter than "VRAN2X", so it matches nothing and falls back to VRAN3, as do an empty value,
    // a missing key, another section and a missing file.
    const Case cases[] = {
        {"[Settings]\nModel=VRAN3\n", VRAN3},
        {"[Settings]\nModel=VRAN2X\n", VRAN2X},
        {"[Settings]\nModel=KOTR4\n", KOTR4},
        {"[Settings]\nModel=VRAN2\n", VRAN3},       // five characters of VRAN2X are not enough
        {"[Settings]\nModel=VRAN2Xplus\n", VRAN2X}, // only the prefix counts
        {"[Settings]\nModel=VRAN3X\n", VRAN3},
        {"[Settings]\nModel=KOTR44\n", KOTR4},
        {"[Settings]\nModel=vran2x\n", VRAN3},      // case matters
        {"[Settings]\nModel= KOTR4\n", KOTR4},      // blanks around the value are not part of it
        {"[Settings]\nModel=KOTR\n", VRAN3},
        {"[Settings]\nModel=\n", VRAN3},
        {"[Settings]\nDebug=Off\n", VRAN3},
        {"[Other]\nModel=KOTR4\n", VRAN3},
        {std::nullopt, VRAN3},
    };
    for (const Case& c : cases) {
        // Removed each round so that the no-file case does not read the previous case's
        // Config.ini.
        std::filesystem::remove("Config.ini");
        if (c.file)
            WriteFile("Config.ini", *c.file);
        // A value that no case expects, so a check passes only if LoadViewerConfig writes
        // device_model itself, fallbacks included.
        device_model = static_cast<DeviceModel>(99);
        LoadViewerConfig();
        EXPECT_EQ(device_model, c.expected) << c.file.value_or("(no file)");
    }
}

TEST_F(ViewerConfigTest, LogFileOpensOnlyWhenDebugStartsWithOn)
{
    struct Case {
        const char* debugLine;
        bool logOpen;
    };
    // The value must begin with exactly "On" ("Only" and "On " count; "on", "ON" and "O" do not).
    // The key's case does not matter: "debug=On" opens the log.
    const Case cases[] = {
        {"Debug=On", true},  {"Debug=Only", true}, {"Debug=On ", true}, {"debug=On", true},
        {"Debug=on", false}, {"Debug=ON", false},  {"Debug=Off", false}, {"Debug=O", false},
        {"Debug= ", false},  {"", false},
    };
    for (const Case& c : cases) {
        // Cleared each round so the existence check sees only what this round's load created.
        std::filesystem::remove("log.txt");
        WriteFile("Config.ini", std::string("[Settings]\nModel=KOTR4\n") + c.debugLine + "\n");
        LoadViewerConfig();
        EXPECT_EQ(device_model, KOTR4) << c.debugLine;
        EXPECT_EQ(ViewerLogOpen(), c.logOpen) << c.debugLine;
        EXPECT_EQ(std::filesystem::exists("log.txt"), c.logOpen) << c.debugLine;
    }
}

// A missing Config.ini gives the defaults and writes nothing; only SaveViewerModel creates the
// file, holding just [Settings] and Model.
TEST_F(ViewerConfigTest, MissingConfigIsNotCreatedUntilTheModelIsSaved)
{
    device_model = KOTR4;
    LoadViewerConfig();
    EXPECT_EQ(device_model, VRAN3);
    EXPECT_FALSE(ViewerLogOpen());
    EXPECT_FALSE(std::filesystem::exists("Config.ini"));
    EXPECT_FALSE(std::filesystem::exists("log.txt"));

    device_model = KOTR4;
    ASSERT_TRUE(SaveViewerModel());
    EXPECT_EQ(ReadFile("Config.ini"), "[Settings]\nModel=KOTR4\n");
    LoadViewerConfig();
    EXPECT_EQ(device_model, KOTR4);
}

// Saving rewrites only the Model value inside [Settings]. The comment line, CRLF endings, Debug
// and the Model key of [Other] stay byte for byte. Models 0 and 7 are saved under the name VRAN3.
TEST_F(ViewerConfigTest, SavedModelNamesAndUntouchedNeighbours)
{
    const std::string head = "; kept\r\n[Settings]\r\nDebug=Off\r\nModel=VRAN3\r\n";
    const std::string tail = "[Other]\r\nModel=KOTR4\r\n";
    struct Case {
        std::int32_t model;
        const char* name;
    };
    const Case cases[] = {{VRAN3, "VRAN3"}, {VRAN2X, "VRAN2X"}, {KOTR4, "KOTR4"}, {0, "VRAN3"}, {7, "VRAN3"}};
    for (const Case& c : cases) {
        WriteFile("Config.ini", head + tail);
        device_model = static_cast<DeviceModel>(c.model);
        ASSERT_TRUE(SaveViewerModel());
        EXPECT_EQ(ReadFile("Config.ini"),
                  "; kept\r\n[Settings]\r\nDebug=Off\r\nModel=" + std::string(c.name) + "\r\n" + tail);
    }
}

TEST_F(ViewerConfigTest, FailedSaveKeepsTheModelInMemory)
{
    // Saving then fails, but the model in memory is kept; the next load cannot read a file there
    // and falls back to VRAN3.
    std::filesystem::create_directory("Config.ini");  // cannot be read or replaced as a file
    device_model = VRAN2X;
    EXPECT_FALSE(SaveViewerModel());
    EXPECT_EQ(device_model, VRAN2X);
    EXPECT_TRUE(std::filesystem::is_directory("Config.ini"));
    LoadViewerConfig();
    EXPECT_EQ(device_model, VRAN3);
}

TEST_F(ViewerConfigTest, LogFileIsEmptiedAndHeldExclusively)
{
    WriteFile("log.txt", "left over from the last run\n");
    WriteFile("Config.ini", "[Settings]\nDebug=On\n");
    LoadViewerConfig();
    ASSERT_TRUE(ViewerLogOpen());
    EXPECT_EQ(ReadFile("log.txt"), "");
    // The log's lock shuts out another process while logging is on.
    EXPECT_FALSE(AnotherProcessCanLock("log.txt"));

    // A second log on the same file is turned away and does not empty it.
    WriteFile("log.txt", "line\n");
    CFileLog second;
    EXPECT_FALSE(second.Open("log.txt"));
    EXPECT_EQ(ReadFile("log.txt"), "line\n");

    // Once logging is off again the file is free.
    WriteFile("Config.ini", "[Settings]\nDebug=Off\n");
    LoadViewerConfig();
    EXPECT_FALSE(ViewerLogOpen());
    // Turning Debug off through a reload releases the lock.
    EXPECT_TRUE(AnotherProcessCanLock("log.txt"));
}

TEST_F(ViewerConfigTest, LogHeldByAnotherProcessLeavesLoggingOff)
{
    WriteFile("log.txt", "theirs\n");
    // A separate open file description holding the lock, so the viewer's own flock attempt is
    // refused and it must not empty the file.
    int fd = open("log.txt", O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    WriteFile("Config.ini", "[Settings]\nDebug=On\n");
    LoadViewerConfig();
    EXPECT_FALSE(ViewerLogOpen());
    EXPECT_EQ(ReadFile("log.txt"), "theirs\n");
    close(fd);
}

TEST_F(ViewerConfigTest, UnopenableLogLeavesLoggingOff)
{
    // A directory named log.txt cannot be opened as a log, so logging stays off.
    std::filesystem::create_directory("log.txt");
    WriteFile("Config.ini", "[Settings]\nDebug=On\n");
    LoadViewerConfig();
    EXPECT_FALSE(ViewerLogOpen());
}

}  // namespace
