// Checks the installed Debian package as a user gets it: every file in its place, the manual
// pages and desktop metadata readable by their tools, the installed exporter at work and the
// installed viewer playing a recording under the test display.
#include "RecordingGenerator.h"
#include "ScreenProbe.h"
#include "TestPicture.h"
#include "ViewerProcess.h"

#include <QImage>

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::Output;
using e2e::Quote;
using e2e::ReadText;

namespace {

class Package : public ::testing::Test {
protected:
    void SetUp() override
    {
        av_log_set_level(AV_LOG_ERROR);  // the generator's encoder notes are not the test's
        // The directory name carries the process id, so parallel runs each get their own, and the
        // removal first clears anything a killed run with the same id left behind.
        dir_ = fs::temp_directory_path() / ("tavro-package-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "work");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(Package, PutsEveryFileInItsPlace)
{
    // Starts at -1 so the assertion below fails unless the query reports success by setting it to
    // 0.
    int status = -1;
    std::istringstream listing(Output("dpkg-query -L tavro-viewer", &status));
    ASSERT_EQ(status, 0) << "tavro-viewer is not installed";
    // A set of every path dpkg lists, directories included, so each expected file is a single
    // lookup.
    std::set<std::string> files;
    for (std::string line; std::getline(listing, line);)
        files.insert(line);

    std::vector<std::string> expected = {
        "/usr/bin/tavro-viewer",
        "/usr/bin/tavro-export",
        "/usr/share/tavro-viewer/html/openstreetmap.html",
        "/usr/share/tavro-viewer/html/overviewmap.html",
        "/usr/share/tavro-viewer/html/leaflet/leaflet.js",
        "/usr/share/tavro-viewer/html/leaflet/images/marker-icon.png",
        "/usr/share/applications/tavro-viewer.desktop",
        "/usr/share/icons/hicolor/scalable/apps/tavro-viewer.svg",
        "/usr/share/metainfo/com.tavro.viewer.metainfo.xml",
        "/usr/share/man/man1/tavro-viewer.1.gz",
        "/usr/share/man/man1/tavro-export.1.gz",
        "/usr/share/doc/tavro-viewer/copyright",
        "/usr/share/doc/tavro-viewer/changelog.gz",
    };
    // Each file must both belong to the package and exist on disk as a regular file; a file listed
    // but deleted fails only the second check.
    for (const std::string& file : expected) {
        EXPECT_TRUE(files.count(file)) << file << " is not in the package";
        EXPECT_TRUE(fs::is_regular_file(file)) << file << " is not installed";
    }
    EXPECT_EQ(access("/usr/bin/tavro-viewer", X_OK), 0);
    EXPECT_EQ(access("/usr/bin/tavro-export", X_OK), 0);
    // Each raster icon is loaded with QImage; a missing or unreadable file gives a null image
    // whose size cannot equal the size in its path.
    for (int size : {16, 32, 48, 64, 128, 256, 512}) {
        const std::string icon = "/usr/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                                 "/apps/tavro-viewer.png";
        EXPECT_TRUE(files.count(icon)) << icon << " is not in the package";
        const QImage image(QString::fromStdString(icon));
        EXPECT_EQ(image.size(), QSize(size, size)) << icon;
    }
    const std::string svg = ReadText("/usr/share/icons/hicolor/scalable/apps/tavro-viewer.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    // The scalable icon must be SVG text with a 256 by 256 view box.
    EXPECT_NE(svg.find("viewBox=\"0 0 256 256\""), std::string::npos);

    // Every file of the package lies under /usr; none is left to the administrator's care.
    for (const std::string& file : files)
        EXPECT_TRUE(file == "/." || file.rfind("/usr", 0) == 0) << file;
    // An empty Conffiles field means dpkg keeps no file of the package as configuration, which
    // matches the check above that every path, besides the root entry "/.", lies under /usr.
    EXPECT_EQ(Output("dpkg-query -W -f='${Conffiles}' tavro-viewer"), "");
}

TEST_F(Package, ManualPagesAndMetadataPassTheirTools)
{
    for (const char* page : {"tavro-viewer", "tavro-export"}) {
        SCOPED_TRACE(page);
        // man finds the page by its name and formats it without a warning.
        int status = -1;
        // man -w prints the path it would show, ending in a newline, so this checks the page is
        // found by name in section 1.
        EXPECT_EQ(Output(std::string("man -w ") + page, &status), std::string("/usr/share/man/man1/") + page + ".1.gz\n");
        // With 2>&1 before >/dev/null the warnings go to the captured stream and the formatted
        // page is dropped, so only the warnings are compared.
        const std::string warnings =
            e2e::Shell(std::string("MANWIDTH=80 man --warnings -l /usr/share/man/man1/") + page + ".1.gz 2>&1 >/dev/null",
                       &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(warnings, "");
        // A fixed width of 80 columns keeps each section heading on a line of its own, which the
        // searches below rely on.
        const std::string text = Output(std::string("MANWIDTH=80 man -l /usr/share/man/man1/") + page + ".1.gz");
        EXPECT_NE(text.find(std::string("TAVRO Viewer ") + TAVRO_VERSION), std::string::npos) << "no version in the footer";
        for (const char* section : {"SYNOPSIS", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES"})
            EXPECT_NE(text.find(std::string("\n") + section + "\n"), std::string::npos) << "no section " << section;
    }
    int status = -1;
    // --no-net keeps the validation from reaching out to the network.
    std::string out = Output("appstreamcli validate --no-net /usr/share/metainfo/com.tavro.viewer.metainfo.xml", &status);
    EXPECT_EQ(status, 0) << out;
    out = Output("desktop-file-validate /usr/share/applications/tavro-viewer.desktop", &status);
    EXPECT_EQ(status, 0) << out;
}

TEST_F(Package, InstalledExporterWritesATrack)
{
    EXPECT_EQ(Output("/usr/bin/tavro-export --version"), std::string("tavro-export ") + TAVRO_VERSION + "\n");
    const fs::path recording = dir_ / "20260101_120000_N.mp4";
    recgen::RecordingSpec spec;
    spec.durationSeconds = 3.0;
    ASSERT_EQ(recgen::WriteRecording(recording.string(), spec), 0);
    int status = -1;
    const std::string out =
        Output("TZ=UTC /usr/bin/tavro-export gpx " + Quote(dir_ / "track.gpx") + " " + Quote(recording), &status);
    EXPECT_EQ(status, 0) << out;
    const std::string gpx = ReadText(dir_ / "track.gpx");
    // Only the start of the latitude is matched; on failure the first 400 characters of the file
    // are printed.
    EXPECT_NE(gpx.find("<trkpt lat=\"37.57"), std::string::npos) << gpx.substr(0, 400);
}

TEST_F(Package, InstalledViewerPlaysARecording)
{
    const fs::path recording = dir_ / "20260101_120000_N.mp4";
    recgen::RecordingSpec spec;
    spec.durationSeconds = 20.0;
    ASSERT_EQ(recgen::WriteRecording(recording.string(), spec), 0);
    // An empty file given through TAVRO_MOUNTINFO, so the viewer reads no mounts from the machine.
    std::ofstream(dir_ / "mountinfo").flush();

    e2e::ViewerProcess viewer;
    // As a file manager starts it, with "--" before the file.
    viewer.Start({.program = "/usr/bin/tavro-viewer",
                  .args = {"--", recording.string()},
                  .folder = dir_ / "work",
                  .env = {"TAVRO_MOUNTINFO=" + (dir_ / "mountinfo").string()},
                  .argv0 = "tavro-viewer"});
    e2e::ShownWindow shown;
    // The window must appear at 1080 by 645; its position on screen is then used to find the pane
    // in screenshots.
    ASSERT_TRUE(viewer.WaitForWindow(1080, 645, &shown));
    const e2e::Rect win = shown.rect;

    recgen::TestPictureReading reading;
    // Screenshots are retried for up to 15 s until the test picture can be read, since playback
    // starts some time after the window shows.
    const bool playing = e2e::WaitFor([&] {
        const QImage image = e2e::Screenshot(dir_, "shot");
        if (image.isNull())
            return false;
        reading = recgen::ReadTestPicture(720, 405, [&](int x, int y) {
            // The 720 by 405 pane is read from the window's left edge and 42 pixels below its top.
            const QRgb p = image.pixel(win.x + x, win.y + 42 + y);
            return recgen::Rgb{qRed(p), qGreen(p), qBlue(p)};
        });
        return reading.valid;
    }, 15s);
    // The viewer is ended before the results are judged, so it never outlives a failed check.
    EXPECT_TRUE(viewer.Terminate(10s)) << "the viewer did not end on SIGTERM";
    EXPECT_TRUE(playing) << "the installed viewer's front pane does not show the recording\n" << viewer.Describe();
    // The picture read must be camera 0's.
    EXPECT_EQ(reading.camera, 0);
}

}  // namespace
