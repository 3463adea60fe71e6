// What the telemetry scan reads of a recording: of an mp4, the index and the text samples at
// the positions it gives, with the very results the demuxer's own pass gives (ScanThroughDemuxer)
// and at most twice the least such a scan can read.
#include "DemuxerScan.h"
#include "RecordingFile.h"
#include "TelemetryScan.h"

#include "RecordingGenerator.h"
#include "TelemetryScript.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
}

namespace {

namespace fs = std::filesystem;
using recgen::RecordingSpec;
using recgen::TelemetryForm;

class TelemetryScanReads : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("tavro-scan-reads-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Write(const std::string& name, const RecordingSpec& spec)
    {
        const fs::path path = dir_ / name;
        EXPECT_EQ(recgen::WriteRecording(path, spec), 0) << name;
        return path;
    }

    fs::path dir_;
};

RecordingSpec Drive(double seconds)
{
    RecordingSpec spec;
    spec.durationSeconds = seconds;
    spec.videos = {{160, 90}, {160, 90}};
    spec.audio = true;
    return spec;
}

std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The size of the file's top-level 'moov' box, found by walking the boxes; 0 when none.
std::int64_t MoovBytes(const std::string& bytes)
{
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i)
            size = (size << 8) | static_cast<unsigned char>(bytes[at + i]);
        if (size == 1)
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | static_cast<unsigned char>(bytes[at + i]);
        if (bytes.compare(at + 4, 4, "moov") == 0)
            return static_cast<std::int64_t>(size);
        if (size < 8)
            return 0;
        at += size;
    }
    return 0;
}

std::vector<std::pair<std::int32_t, std::string>> Texts(const RecordingScan& scan)
{
    std::vector<std::pair<std::int32_t, std::string>> texts;
    for (const TelemetryText& t : scan.texts)
        texts.emplace_back(t.tick, t.text);
    return texts;
}

// Scans `path` both ways: the same results, and what the scan by the index reads.
RecordingScan ExpectSameAsDemuxer(const fs::path& path)
{
    RecordingScan scan;
    RecordingScan demuxed;
    const ScanResult result = ScanRecording(path, scan);
    EXPECT_EQ(result, ScanThroughDemuxer(path, demuxed));
    EXPECT_EQ(Texts(scan), Texts(demuxed));
    EXPECT_EQ(scan.seconds, demuxed.seconds);
    EXPECT_EQ(scan.cameras, demuxed.cameras);
    EXPECT_EQ(scan.loss.samples, demuxed.loss.samples);
    EXPECT_EQ(scan.loss.from, demuxed.loss.from);
    return scan;
}

// Recordings as the devices write them and as other programs do: read by the index they give
// what the demuxer gives, reading at most twice the index and the pages holding texts (the
// index's size as the file's boxes say, the pages a whole number).
TEST_F(TelemetryScanReads, ByTheIndexAsTheDemuxerGivesAndLittleMore)
{
    const RecordingSpec drive = Drive(3);
    RecordingSpec faststart = drive;
    faststart.faststart = true;
    RecordingSpec runs = drive;  // the texts of each second in one chunk
    runs.chunkSeconds = 1;
    RecordingSpec apart = drive;  // pictures large enough that every text is read on its own
    apart.videos = {{1280, 720}, {320, 180}};
    apart.textured = true;
    RecordingSpec json = drive;
    json.form = TelemetryForm::Json;
    RecordingSpec prefixed = drive;  // 3GPP texts, a refused one and a short one among them
    prefixed.lengthPrefixedTexts = true;
    prefixed.texts = recgen::ScriptedSamples(drive);
    prefixed.texts[4].payload = recgen::PadText("-1,-1,0,0,0/0,3,9,37.5,127.0,0", 100);
    prefixed.texts[7].payload = "12,1000,0,0,0";
    RecordingSpec one_camera = drive;
    one_camera.videos = {{160, 90}};
    one_camera.audio = false;
    const struct {
        const char* name;
        RecordingSpec spec;
    } cases[] = {
        {"end_N.mp4", drive},   {"faststart_N.mp4", faststart}, {"runs_N.mp4", runs},      {"apart_N.mp4", apart},
        {"json_NOR.mp4", json}, {"prefixed_N.mp4", prefixed},   {"one_N.mp4", one_camera},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = Write(c.name, c.spec);
        const RecordingScan scan = ExpectSameAsDemuxer(path);
        EXPECT_GE(scan.texts.size(), 28u);
        EXPECT_LE(scan.bytesRead, 2 * scan.minimumBytes);
        const std::int64_t pages = scan.minimumBytes - MoovBytes(Contents(path));
        EXPECT_GT(pages, 0);
        EXPECT_EQ(pages % 4096, 0);
        if (c.spec.chunkSeconds > 0) {
            EXPECT_LT(scan.readCalls, 15) << "the texts of a run in one read";
        }
    }
}

// Cut short inside its samples, its index whole (at 30 %, at 60 %, in the middle of a text):
// the texts before the cut and the loss from there on, as the demuxer says them; zeroed
// samples give no texts. A container without an index to go by (MPEG-TS, which keeps the texts
// as data) and an mp4's data stream give no telemetry either way.
TEST_F(TelemetryScanReads, DamagedAndOtherContainersAsTheDemuxerGives)
{
    RecordingSpec spec = Drive(3);
    spec.faststart = true;
    const std::string whole = Contents(Write("whole_N.mp4", spec));
    const std::size_t text15 = whole.find(recgen::ScriptedText(spec.script, TelemetryForm::Csv, 15));
    ASSERT_NE(text15, std::string::npos);
    for (const std::size_t size : {whole.size() * 3 / 10, whole.size() * 6 / 10, text15 + 40}) {
        SCOPED_TRACE(size);
        const fs::path cut = dir_ / "cut_N.mp4";
        std::ofstream(cut, std::ios::binary) << whole.substr(0, size);
        const RecordingScan scan = ExpectSameAsDemuxer(cut);
        EXPECT_GT(scan.loss.samples, 0);
        EXPECT_EQ(scan.loss.from, static_cast<std::int32_t>(scan.texts.size()));
    }
    std::string zeroed = whole;
    const std::size_t mdat = zeroed.find("mdat");
    std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>((mdat + zeroed.size()) / 2), zeroed.end(), '\0');
    std::ofstream(dir_ / "zeroed_N.mp4", std::ios::binary) << zeroed;
    const RecordingScan scan = ExpectSameAsDemuxer(dir_ / "zeroed_N.mp4");
    EXPECT_GT(scan.texts.size(), 3u);
    EXPECT_LT(scan.texts.size(), 28u);

    RecordingSpec ts = Drive(3);
    ts.container = "mpegts";
    RecordingSpec data = Drive(3);
    data.textTrack = recgen::TextTrack::Data;
    RecordingScan none;
    for (const fs::path& path : {Write("ts_N.ts", ts), Write("data_N.mp4", data)}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ScanRecording(path, none), ScanResult::NoTelemetry);
        ExpectSameAsDemuxer(path);
    }
}

// The index's size comes from the box headers the demuxer reads, whole or split between two
// of its reads (4 KiB each), with a 32-bit or a 64-bit size.
TEST_F(TelemetryScanReads, IndexSizeFromTheBoxHeadersRead)
{
    const auto box = [](const char* type, std::uint64_t size, bool large) {
        std::string b;
        const std::uint32_t small = large ? 1 : static_cast<std::uint32_t>(size);
        for (int i = 3; i >= 0; --i)
            b += static_cast<char>((small >> (8 * i)) & 0xFF);
        b += type;
        if (large)
            for (int i = 7; i >= 0; --i)
                b += static_cast<char>((size >> (8 * i)) & 0xFF);
        b.resize(size, '\0');
        return b;
    };
    const struct {
        std::uint64_t before;  // bytes before the index
        bool large;
    } cases[] = {{100, false}, {4090, false}, {4092, true}, {8190, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        const std::string bytes = box("ftyp", c.before, false) + box("moov", 300, c.large) + box("mdat", 5000, false);
        const fs::path path = dir_ / "boxes.mp4";
        std::ofstream(path, std::ios::binary) << bytes;
        RecordingFile file(path, nullptr);
        ASSERT_TRUE(file.IsOpen());
        std::string read;
        unsigned char piece[1000];
        for (int n; (n = avio_read(file.Io(), piece, sizeof piece)) > 0;)  // as the demuxer parses
            read.append(reinterpret_cast<const char*>(piece), static_cast<std::size_t>(n));
        EXPECT_EQ(read, bytes);
        EXPECT_EQ(file.IndexBytes(), 300);
        EXPECT_EQ(file.BytesRead(), static_cast<std::int64_t>(bytes.size()));
    }
}

}  // namespace
