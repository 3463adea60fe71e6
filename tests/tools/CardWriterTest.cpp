// Card naming and folder trees.
#include "CardWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using recgen::CardModel;
using recgen::FileCode;

// Every file below root, as "folder/name".
std::set<std::string> Tree(const fs::path& root) {
    std::set<std::string> files;
    // A set makes the comparison ignore the order the iterator visits entries in, and directories
    // get a trailing slash so a kind folder that holds no file still shows up in the expected
    // tree.
    for (const auto& e : fs::recursive_directory_iterator(root))
        files.insert(fs::relative(e.path(), root).generic_string() + (e.is_directory() ? "/" : ""));
    return files;
}

// A fifth of a second from one small camera keeps each generated file quick to write while still
// giving it real content, which the file-size check further down depends on.
recgen::RecordingSpec Tiny() {
    recgen::RecordingSpec spec;
    spec.durationSeconds = 0.2;
    spec.videos = {{160, 90}};
    return spec;
}

class CardWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is named after the running test and the process id, so each test in the suite
        // and each concurrent run of the program get their own folder; it is not created here, so
        // WriteCard has to make it itself.
        root_ = fs::temp_directory_path() /
                ("recgen-card-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                 std::to_string(::getpid()));
    }
    // Removes the whole card even when a test stopped halfway, so a rerun never finds files left
    // over from an earlier one.
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST(CardNaming, CodesFoldersAndNames) {
    struct Case {
        FileCode code;
        const char* folder;
        const char* name;
    };
    // Every code maps to one folder of its layout: three folders for the assistance codes, and
    // NOR, EVT and DSM for the monitor codes, where all five driver-state codes share DSM.
    const Case cases[] = {
        {FileCode::N, "ory_rec", "20260314_083000_N.mp4"},
        {FileCode::E, "evt_rec", "20260314_083000_E.mp4"},
        {FileCode::U, "usr_rec", "20260314_083000_U.mp4"},
        {FileCode::NOR, "NOR", "20260314_083000_NOR.mp4"},
        {FileCode::EVT, "EVT", "20260314_083000_EVT.mp4"},
        {FileCode::DRO, "DSM", "20260314_083000_DRO.mp4"},
        {FileCode::DIS, "DSM", "20260314_083000_DIS.mp4"},
        {FileCode::PHO, "DSM", "20260314_083000_PHO.mp4"},
        {FileCode::SMO, "DSM", "20260314_083000_SMO.mp4"},
        {FileCode::YAW, "DSM", "20260314_083000_YAW.mp4"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(recgen::KindFolder(c.code), c.folder) << c.name;
        EXPECT_EQ(recgen::RecordingFileName(recgen::TimeStamp(0), c.code), c.name);
    }
    // With an explicit extension the name is just the given stem, the code and that extension,
    // with no time stamp added.
    EXPECT_EQ(recgen::RecordingFileName("x", FileCode::N, ".avi"), "x_N.avi");
    // The argument counts seconds after the card's fixed start: 3600 + 61 moves the clock part on
    // by one hour, one minute and one second, from 083000 to 093101.
    EXPECT_EQ(recgen::TimeStamp(3600 + 61), "20260314_093101");
    // Sixteen hours after 08:30 crosses midnight; the clock part wraps round to 003000 while the
    // day part is kept, so every stamp on a card falls on the same day.
    EXPECT_EQ(recgen::TimeStamp(16 * 3600), "20260314_003000") << "stays on one day";

    EXPECT_STREQ(recgen::VolumeLabel(CardModel::Vran3), "VRAN-3");
    EXPECT_STREQ(recgen::VolumeLabel(CardModel::Vran2x), "VRAN-2X");
    EXPECT_STREQ(recgen::VolumeLabel(CardModel::Kotr4), "KOTR4");
}

TEST_F(CardWriterTest, LaysOutEitherLayoutWithAllThreeKindFolders) {
    recgen::CardSpec assistance;
    // Files with an empty name and folder get their code's folder and a generated stamp; the
    // second file is stamped one minute after the first, as the expected 083100 shows.
    assistance.files = {
        {FileCode::N, Tiny(), {}, {}},
        {FileCode::E, Tiny(), {}, {}},
        {FileCode::E, Tiny(), "misplaced_E.mp4", "ory_rec"},  // an event recording in the normal folder
    };
    // WriteCard returns 0 on success; usr_rec appears in the tree below although no file goes
    // there, because all three kind folders of the layout are made.
    ASSERT_EQ(recgen::WriteCard(root_ / "vran", assistance), 0);
    // The explicit folder wins over the code's own folder: the event recording lands in ory_rec
    // under the name it was given.
    EXPECT_EQ(Tree(root_ / "vran"), (std::set<std::string>{
                                        "ory_rec/",
                                        "ory_rec/20260314_083000_N.mp4",
                                        "ory_rec/misplaced_E.mp4",
                                        "evt_rec/",
                                        "evt_rec/20260314_083100_E.mp4",
                                        "usr_rec/",
                                    }));

    recgen::CardSpec monitor;
    monitor.layout = recgen::CardLayout::DriverMonitor;
    // A file with a name but no folder goes to its code's folder, and its leading dot is kept as
    // is.
    monitor.files = {
        {FileCode::NOR, Tiny(), {}, {}},
        {FileCode::YAW, Tiny(), {}, {}},
        {FileCode::NOR, Tiny(), ".hidden_NOR.mp4", {}},
    };
    ASSERT_EQ(recgen::WriteCard(root_ / "kotr", monitor), 0);
    EXPECT_EQ(Tree(root_ / "kotr"), (std::set<std::string>{
                                        "NOR/",
                                        "NOR/20260314_083000_NOR.mp4",
                                        "NOR/.hidden_NOR.mp4",
                                        "EVT/",
                                        "DSM/",
                                        "DSM/20260314_083100_YAW.mp4",
                                    }));
    // More than 1000 bytes shows that a driver-state file holds a real recording and not an empty
    // placeholder.
    EXPECT_GT(fs::file_size(root_ / "kotr" / "DSM" / "20260314_083100_YAW.mp4"), 1000u);
}

TEST_F(CardWriterTest, FailsWhenTheRootCannotBeMade) {
    fs::create_directories(root_);
    {
        // A regular file now sits where a directory of the card's path has to go, so making
        // root/file/card fails and WriteCard must return a negative value.
        std::ofstream(root_ / "file") << "x";
    }
    recgen::CardSpec card;
    card.files = {{FileCode::N, Tiny(), {}, {}}};
    EXPECT_LT(recgen::WriteCard(root_ / "file" / "card", card), 0);
}

// The demo cards are what a person looks at first: every kind, both stream counts, the
// model's own telemetry form, and each driver-state recording showing its state.
TEST(DemoCard, HoldsEveryKindAndShowsEachDriverState) {
    struct Case {
        CardModel model;
        std::set<FileCode> codes;
        recgen::TelemetryForm form;
        int codeLow, codeHigh;
    };
    // codeLow and codeHigh bound the script's deviceCode inclusively; they are checked only for
    // CSV models, so the monitor model's full range is never used.
    const Case cases[] = {
        {CardModel::Vran3, {FileCode::N, FileCode::E, FileCode::U}, recgen::TelemetryForm::Csv, 0x90, 0x9F},
        {CardModel::Vran2x, {FileCode::N, FileCode::E, FileCode::U}, recgen::TelemetryForm::Csv, 0x50, 0x5F},
        {CardModel::Kotr4,
         {FileCode::NOR, FileCode::EVT, FileCode::DRO, FileCode::DIS, FileCode::PHO, FileCode::SMO, FileCode::YAW},
         recgen::TelemetryForm::Json, 0, 0xFF},
    };
    // The bits that make the panel show each driver state.
    const std::map<FileCode, std::pair<int, int>> stateBits = {
        {FileCode::DRO, {0x60, 0}}, {FileCode::DIS, {0xC, 0}},  {FileCode::YAW, {0x400, 0}},
        {FileCode::PHO, {0, 0x2}},  {FileCode::SMO, {0, 0x4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(recgen::VolumeLabel(c.model));
        const recgen::CardSpec card = recgen::DemoCard(c.model);
        EXPECT_EQ(card.layout, recgen::LayoutOf(c.model));
        std::set<FileCode> codes;
        std::set<std::size_t> videoCounts;
        // audio and silent record whether at least one file has sound and at least one has none;
        // the conditional expression picks which flag is set.
        bool audio = false, silent = false;
        double seconds = 0;
        for (const recgen::CardFile& f : card.files) {
            codes.insert(f.code);
            videoCounts.insert(f.recording.videos.size());
            (f.recording.audio ? audio : silent) = true;
            seconds += f.recording.durationSeconds;
            EXPECT_EQ(f.recording.form, c.form);
            if (c.form == recgen::TelemetryForm::Csv) {
                EXPECT_GE(f.recording.script.deviceCode, c.codeLow);
                EXPECT_LE(f.recording.script.deviceCode, c.codeHigh);
            }
            const auto bits = stateBits.find(f.code);
            // Only codes that have driver-state bits are checked for showing their state; the
            // normal, event and user codes stop here.
            if (bits == stateBits.end()) continue;
            bool shown = false;
            // Samples the script every tenth of a second from the file's start: for 2.5 s the
            // double bound gives tenths 0 through 24.
            for (int tenth = 0; tenth < f.recording.durationSeconds * 10; ++tenth) {
                const recgen::DriveState s =
                    recgen::DriveAt(f.recording.script, f.recording.script.startSeconds + tenth / 10.0);
                // Each code sets only one of its two masks, pfid or psr, and leaves the other
                // zero, so a hit in either one is enough.
                shown |= (s.pfid & bits->second.first) || (s.psr & bits->second.second);
            }
            EXPECT_TRUE(shown) << recgen::CodeText(f.code);
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_TRUE(videoCounts.count(1) && videoCounts.count(2)) << "one and two cameras";
        EXPECT_TRUE(audio && silent);
        EXPECT_LE(seconds, 40) << "small enough to generate in a few seconds";
    }
}

// The drive card is what the demo opens: a real-looking drive. Read through the scripted
// telemetry of its recordings (no video is written here).
TEST(DriveCard, RecordsAPlausibleDriveWithItsEvents) {
    for (CardModel model : {CardModel::Vran3, CardModel::Kotr4}) {
        SCOPED_TRACE(recgen::VolumeLabel(model));
        const bool monitor = model == CardModel::Kotr4;
        const recgen::CardSpec card = recgen::DriveCard(model);
        EXPECT_EQ(card.layout, recgen::LayoutOf(model));
        const FileCode normal = monitor ? FileCode::NOR : FileCode::N;
        const FileCode event = monitor ? FileCode::EVT : FileCode::E;

        // The bits that make the panel show each driver state.
        const std::map<FileCode, std::pair<int, int>> stateBits = {
            {FileCode::DRO, {0x60, 0}}, {FileCode::DIS, {0xC, 0}},  {FileCode::YAW, {0x400, 0}},
            {FileCode::PHO, {0, 0x2}},  {FileCode::SMO, {0, 0x4}},
        };
        std::set<std::string> names;
        std::set<FileCode> codes;
        double expectedStart = 0;
        int normals = 0, minKmh = 1000, maxKmh = 0, largestTurn = 0;
        bool harshBraking = false, laneDeparture = false, eventImpact = false;
        double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
        for (const recgen::CardFile& f : card.files) {
            const recgen::RecordingSpec& r = f.recording;
            EXPECT_TRUE(names.insert(f.name).second) << f.name << " twice";
            // The stamp in the name comes from the script's start in whole seconds, which ties the
            // order of the files to drive time.
            EXPECT_EQ(f.name, recgen::RecordingFileName(recgen::TimeStamp(int(r.script.startSeconds)), f.code));
            EXPECT_TRUE(r.textured) << f.name << ": camera-like footage";
            codes.insert(f.code);
            // -1 stands for no earlier sample in this file, so no turn is measured across the gap
            // between two files.
            int heading = -1;
            const auto bits = stateBits.find(f.code);
            bool stateShown = false;
            for (int tenth = 0; tenth < r.durationSeconds * 10; ++tenth) {
                const recgen::DriveState s = recgen::DriveAt(r.script, r.script.startSeconds + tenth / 10.0);
                // Only the event recording is checked for an impact, a vertical acceleration of at
                // least 2.5 at some tenth.
                if (f.code == event) eventImpact |= s.accelZ >= 2.5;
                if (bits != stateBits.end()) stateShown |= (s.pfid & bits->second.first) || (s.psr & bits->second.second);
                // Speeds, braking, lane departure, position and turns are gathered from the normal
                // recordings only.
                if (f.code != normal) continue;
                minKmh = std::min(minKmh, s.speed);
                maxKmh = std::max(maxKmh, s.speed);
                harshBraking |= s.accelX <= -0.45;
                laneDeparture |= s.laneDeparture != 0;
                minLat = std::min(minLat, s.latitude), maxLat = std::max(maxLat, s.latitude);
                minLon = std::min(minLon, s.longitude), maxLon = std::max(maxLon, s.longitude);
                if (heading >= 0) {
                    // The absolute difference modulo 360, then the smaller of it and 360 minus it,
                    // gives the shorter way round: headings 350 and 10 give 340, which becomes 20.
                    const int turn = std::abs(s.heading - heading) % 360;
                    largestTurn = std::max(largestTurn, std::min(turn, 360 - turn));
                }
                heading = s.heading;
            }
            if (bits != stateBits.end()) {
                EXPECT_TRUE(stateShown) << f.name;
            }
            if (f.code != normal) continue;
            // One-minute recordings, each starting where the one before ended.
            ++normals;
            // Normal recordings must follow each other with no gap: the first starts at 0 s, the
            // next at 60 s, and so on; the start of other kinds is not checked.
            EXPECT_EQ(r.script.startSeconds, expectedStart) << f.name;
            EXPECT_EQ(r.durationSeconds, 60) << f.name;
            expectedStart += 60;
            ASSERT_FALSE(r.videos.empty());
            EXPECT_EQ(r.videos[0].width, 1280);
            EXPECT_EQ(r.videos[0].height, 720);
            if (!monitor) {
                ASSERT_EQ(r.videos.size(), 2u);
                EXPECT_EQ(r.videos[1].width, 640);
                EXPECT_EQ(r.videos[1].height, 360);
            }
        }
        // At least three minutes of normal driving for the monitor model and ten for the others.
        EXPECT_GE(normals, monitor ? 3 : 10);
        EXPECT_EQ(minKmh, 0) << "no stop";
        EXPECT_GE(maxKmh, 75);
        EXPECT_LE(maxKmh, 85);
        EXPECT_TRUE(harshBraking);
        EXPECT_TRUE(eventImpact) << "the event recording holds no impact";
        EXPECT_GE(largestTurn, 60) << "no turn: a straight road";
        EXPECT_GT(maxLat - minLat, 0.005);
        // The monitor model's east-west spread only has to pass a tenth of the others' threshold.
        EXPECT_GT(maxLon - minLon, monitor ? 0.0005 : 0.005);
        if (monitor) {
            EXPECT_EQ(codes, (std::set<FileCode>{FileCode::NOR, FileCode::EVT, FileCode::DRO, FileCode::DIS,
                                                 FileCode::PHO, FileCode::SMO, FileCode::YAW}));
        } else {
            EXPECT_EQ(codes, (std::set<FileCode>{FileCode::N, FileCode::E, FileCode::U}));
            EXPECT_TRUE(laneDeparture);
        }
    }
}

}  // namespace
