// The viewer on the demo's drive card: the card found as a mounted card, its first recording
// playing with the route on the map, and the card overview of the drive. Leaves screenshots
// of both for a person to look at.
#include "ScreenProbe.h"
#include "TestPicture.h"
#include "ViewerProcess.h"

#include <QImage>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::WaitFor;

namespace {

const fs::path kCard = TAVRO_DEMO_CARD_DIR;
const fs::path kShots = TAVRO_SCREENSHOT_DIR;

// Writes both models' drive cards as scripts/demo does, unless an earlier run did; says how
// long it took and how loaded the machine was.
void WriteCardOnce()
{
    if (fs::exists(kCard / ".complete"))
        return;
    fs::remove_all(kCard);
    fs::create_directories(kCard);
    const auto start = std::chrono::steady_clock::now();
    const std::string recgen = TAVRO_RECGEN_BIN;
    int status = -1;
    const std::string out = e2e::Shell("(" + recgen + " card --drive --model VRAN-3 " + kCard.string() + "/VRAN-3 & " + recgen +
                                           " card --drive --model KOTR4 " + kCard.string() + "/KOTR4; s=$?; wait $! && exit $s) 2>&1",
                                       &status);
    ASSERT_EQ(status, 0) << out;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("demo card written in %.1f s (load average %s)\n", seconds, load.c_str());
    std::ofstream(kCard / ".complete").flush();
}

// How many pixels of `image` in `rect` lie within a small distance of `colour`.
int PixelsNear(const QImage& image, const QRect& rect, QRgb colour)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                     std::abs(qBlue(p) - qBlue(colour)) < 40;
        }
    return n;
}

TEST(DemoCard, ViewerPlaysTheDriveWithItsRouteAndOverview)
{
    ASSERT_NO_FATAL_FAILURE(WriteCardOnce());
    const fs::path dir = fs::temp_directory_path() / ("tavro-demo-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "by-label");
    fs::create_directories(kShots);
    // The card folder presented as a mounted card labelled VRAN-3, as scripts/demo does it.
    std::ofstream(dir / "device").flush();
    fs::create_symlink(dir / "device", dir / "by-label" / "VRAN-3");
    std::ofstream(dir / "mountinfo") << "900 1 7:90 / " << (kCard / "VRAN-3").string() << " ro,relatime - ext2 "
                                     << (dir / "device").string() << " ro\n";
    const fs::path first = kCard / "VRAN-3/ory_rec/20260314_083000_N.mp4";
    ASSERT_TRUE(fs::exists(first));

    e2e::ViewerProcess viewer;
    viewer.Start({.program = TAVRO_VIEWER_BIN,
                  .args = {first.string()},
                  .folder = dir,
                  .env = {"TAVRO_MOUNTINFO=" + (dir / "mountinfo").string(),
                          "TAVRO_DISK_BY_LABEL=" + (dir / "by-label").string(),
                          "XDG_CACHE_HOME=" + (dir / "cache").string()}});
    e2e::ShownWindow shown;
    ASSERT_TRUE(viewer.WaitForWindow(1080, 645, &shown));
    const e2e::Rect win = shown.rect;

    // The first recording plays: its front camera in the front pane.
    recgen::TestPictureReading reading;
    const bool plays = WaitFor([&] {
        const QImage shot = e2e::Screenshot(kShots, "demo-viewer");
        if (shot.isNull())
            return false;
        reading = recgen::ReadTestPicture(720, 405, [&](int x, int y) {
            const QRgb p = shot.pixel(win.x + x, win.y + 42 + y);
            return recgen::Rgb{qRed(p), qGreen(p), qBlue(p)};
        });
        return reading.valid;
    }, 30s);
    EXPECT_TRUE(plays && reading.camera == 0) << "the front pane does not show the first recording\n"
                                             << viewer.Describe();

    // The Map section, opened from its header, draws the route coloured by speed (40-60 km/h
    // green, 60-80 yellow).
    e2e::Click(win.x + 800, win.y + 307);
    const QRect column(win.x + 720, win.y + 42, 360, 603);
    const bool mapped = WaitFor([&] {
        const QImage shot = e2e::Screenshot(kShots, "demo-viewer-map");
        return !shot.isNull() && PixelsNear(shot, column, qRgb(0x43, 0xa0, 0x47)) > 20 &&
               PixelsNear(shot, column, qRgb(0xf9, 0xa8, 0x25)) > 20;
    }, 40s);
    EXPECT_TRUE(mapped) << "the map does not show the route (screenshot " << (kShots / "demo-viewer-map.png") << ")";

    // The card overview opens over it and maps the drive: the screen changes outside the main
    // window and shows the route's colours there.
    e2e::Key(shown.id, "o");
    const QRect mainWindow(win.x, win.y, win.w, win.h);
    const auto outside = [&](const QImage& image, QRgb colour) {
        return PixelsNear(image, image.rect(), colour) - PixelsNear(image, mainWindow, colour);
    };
    const bool overview = WaitFor([&] {
        const QImage now = e2e::Screenshot(kShots, "demo-overview");
        return !now.isNull() && outside(now, qRgb(0x43, 0xa0, 0x47)) > 20 && outside(now, qRgb(0xf9, 0xa8, 0x25)) > 20;
    }, 60s);
    EXPECT_TRUE(overview) << "the card overview does not map the drive (screenshot " << (kShots / "demo-overview.png")
                          << ")";
    EXPECT_TRUE(viewer.Terminate(10s)) << "the viewer did not end on SIGTERM";
    fs::remove_all(dir);
}

}  // namespace
