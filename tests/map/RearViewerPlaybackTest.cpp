// The rear pane with the real engine: generated recordings play into a stand-in main window's
// video surfaces, and the engine's notifications reach the pane on the user-interface thread
// as the viewer's own notifier delivers them.
#include "CRearViewerDlg.h"

#include "CBitmapButton.h"
#include "CWebBrowser2.h"
#include "MapTestSupport.h"
#include "Player.h"
#include "PlayerNotifier.h"
#include "QueuedCall.h"
#include "RecordingGenerator.h"
#include "TelemetryRecord.h"
#include "VideoSurface.h"
#include "ViewerConfig.h"
#include "ViewerMessage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

namespace {

// Delivers what the rear pane receives: 0x417 as a posted message, SelectRearView queued to
// the user-interface thread.
class PaneNotifier : public PlayerNotifier {
public:
  // Keeps the pane as a plain pointer; the pane is a child of the fixture's window, which owns it.
  explicit PaneNotifier(CRearViewerDlg* pane) : pane_(pane) {}
  void post(PlayerMessage m) override {
    // Only the map telemetry message reaches the pane; every other engine message is dropped here.
    if (m.message == kMsgTelemetryMap)
      ViewerMessage::post(pane_, m.message, m.wparam, m.lparam, std::move(m.text));
  }
  // The pane has no use for the duration, so it is ignored.
  void set_duration(int64_t) override {}
  void SelectRearView(int has_second_video) override {
    // The pointer and the flag are captured by value because the call runs later, after this
    // method has returned.
    post_queued_call(pane_, [pane = pane_, has_second_video] { pane->SelectRearView(has_second_video); });
  }

private:
  CRearViewerDlg* pane_;
};

// Writes into the current directory, each video 320×180 with telemetry as comma-separated text;
// returns an empty path when the generator fails, which every caller asserts against.
std::string WriteFixture(const char* name, int videos, double seconds) {
  recgen::RecordingSpec spec;
  spec.durationSeconds = seconds;
  spec.videos.assign(videos, recgen::VideoSize{320, 180});
  spec.form = recgen::TelemetryForm::Csv;
  const std::string path = QDir::current().filePath(QString::fromLatin1(name)).toStdString();
  return recgen::WriteRecording(path, spec) == 0 ? path : std::string();
}

class RearPanePlayback : public ::testing::Test {
protected:
  void SetUp() override {
    // Overwrite flag 0 keeps an audio driver the environment already names; otherwise the dummy
    // driver needs no sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("TAVRO_INTERNET_CONNECTED", "1", 1);
    ui_language = 1033;
    // Both throttles start at zero, so the first text of either form moves the map.
    lastCsvMapMove = lastJsonMapMove = 0;
    // The engine must start before its globals below are filled in.
    ASSERT_EQ(player_startup(), 0);

    // Same layout as the main window: the front surface at (0,42) 720×405, the pane to its right
    // at (720,42), the switch button in the top bar.
    window.resize(1080, 645);
    switchButton = new QPushButton(&window);
    switchButton->setGeometry(853, 0, 47, 42);
    switchButton->setEnabled(false);
    auto* front = new VideoSurface(&window);
    front->setGeometry(0, 42, 720, 405);
    pane = new CRearViewerDlg(&window);
    pane->move(720, 42);
    pane->secondVideoShown = [this](bool shown) { switchButton->setEnabled(shown); };
    // What the main window's switch button does.
    QObject::connect(switchButton, &QPushButton::clicked, pane, [this] {
      toggle_swap();
      pane->ToggleViewerHeader();
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The notifier outlives every engine call: TearDown clears main_window before the fixture's
    // members are destroyed.
    notifier = std::make_unique<PaneNotifier>(pane);
    PlayerGlobals& g = player_globals;
    g.main_window = notifier.get();
    g.video_hwnd = front->nativeId();
    g.screen_width = 1080;
    g.screen_height = 645;
    g.playback_speed = 1;
    // The map tests read the page, so setup waits up to 20 s for its document.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->browser()->HasDocument(); }, 20000));
  }

  void TearDown() override {
    // Stopping and flushing posted events before clearing main_window leaves no queued
    // notification for the next test.
    Stop();
    player_globals.main_window = nullptr;
    player_globals.playing = 0;
    unsetenv("TAVRO_INTERNET_CONNECTED");
  }

  void Play(const std::string& path) {
    Stop();
    // The flag is raised before the engine starts.
    player_globals.playing = 1;
    start_player(nullptr, path);
  }
  void Stop() {
    stop_player();
    // Delivers telemetry messages and queued SelectRearView calls still pending, so none lands
    // after a later Play.
    QCoreApplication::sendPostedEvents();
  }

  QWidget window;
  QPushButton* switchButton = nullptr;
  CRearViewerDlg* pane = nullptr;
  std::unique_ptr<PaneNotifier> notifier;
};

TEST_F(RearPanePlayback, SecondVideoOpensTheViewerAndItsSwitchButtonSwapsTheCaption) {
  const std::string two = WriteFixture("two-videos.mp4", 2, 3.0);
  const std::string one = WriteFixture("one-video.mp4", 1, 3.0);
  ASSERT_FALSE(two.empty());
  ASSERT_FALSE(one.empty());
  auto* viewerHeader = pane->findChild<CBitmapButton*>(QStringLiteral("ctl1018"));

  Play(two);
  // A recording with two videos makes the engine call SelectRearView(1), which opens the Viewer
  // section.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->viewerMode() == 1; }, 5000));
  EXPECT_TRUE(switchButton->isEnabled());
  EXPECT_TRUE(pane->videoSurface()->isVisible());
  QTest::mouseClick(switchButton, Qt::LeftButton);
  // Each click swaps the videos and toggles the header between 254 and 270, so two clicks return
  // to the rear caption.
  EXPECT_EQ(viewerHeader->BitmapId(), 270) << "Front Camera";
  QTest::mouseClick(switchButton, Qt::LeftButton);
  EXPECT_EQ(viewerHeader->BitmapId(), 254) << "Rear Camera";
  // Gives telemetry 300 ms to arrive, then checks it moved nothing while the Viewer section was
  // open.
  QTest::qWait(300);
  EXPECT_EQ(Evaluate(pane->browser()->page(), QStringLiteral("vehicleMap.positions.length")).toInt(), 0)
      << "the Viewer section is open: the map does not move";

  Play(one);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->viewerMode() == 0; }, 5000));
  EXPECT_FALSE(switchButton->isEnabled());
  EXPECT_TRUE(pane->browser()->isVisible());
  EXPECT_FALSE(pane->videoSurface()->isVisible());
}

// Plays a recording in the Map section, checks that the map followed the recording's own
// positions no faster than twice a second, and keeps a screenshot of the section.
TEST_F(RearPanePlayback, MapFollowsTheRecordingAndDrawsTheRoute) {
  const double seconds = 4.0;
  const std::string path = WriteFixture("drive.mp4", 1, seconds);
  ASSERT_FALSE(path.empty());
  recgen::RecordingSpec spec;
  spec.durationSeconds = seconds;
  std::vector<std::pair<double, double>> recorded;
  // Same duration as the fixture, so these samples give the positions the recording carries.
  for (const recgen::TextSample& sample : recgen::ScriptedSamples(spec)) {
    TelemetryRecord r;
    ASSERT_TRUE(ParseTelemetryPosition(sample.payload.c_str(), r));
    recorded.emplace_back(r.latitude, r.longitude);
  }

  QElapsedTimer wall;
  wall.start();
  Play(path);
  QWebEnginePage* page = pane->browser()->page();
  ASSERT_TRUE(WaitForScript(page, QStringLiteral("vehicleMap.positions.length >= 6"), 10000));
  // Measured before Stop; it bounds how many moves the throttle can allow.
  const qint64 elapsed = wall.elapsed();
  Stop();

  const QJsonArray positions =
      QJsonDocument::fromJson(
          Evaluate(page, QStringLiteral("JSON.stringify(vehicleMap.positions)")).toString().toUtf8())
          .array();
  // For example, 2600 ms elapsed allows 2600 / 500 + 2 = 7 positions.
  EXPECT_LE(positions.size(), elapsed / 500 + 2) << "at most one move per 500 ms";
  for (const auto& p : positions) {
    const double lat = p.toArray()[0].toDouble(), lon = p.toArray()[1].toDouble();
    bool found = false;
    for (const auto& [rlat, rlon] : recorded)
      found = found || (std::fabs(rlat - lat) < 1e-6 && std::fabs(rlon - lon) < 1e-6);
    EXPECT_TRUE(found) << lat << "," << lon << " is no position of the recording";
  }
  // The route line holds one point per move.
  EXPECT_EQ(Evaluate(page, QStringLiteral("vehicleMap.route.getLatLngs().length")).toInt(), positions.size());

  // The compositor shows the last move a moment later.
  QImage shot;
  int routePixels = 0;
  // Up to 40 tries of 50 ms, about 2 s, ending as soon as 30 route pixels show.
  for (int attempt = 0; attempt < 40 && routePixels < 30; ++attempt) {
    QTest::qWait(50);
    // What the X server shows: the map is a window of its own inside the pane.
    const QPoint at = pane->mapToGlobal(QPoint(0, 0));
    shot = QGuiApplication::primaryScreen()
               ->grabWindow(0, at.x(), at.y(), 360, 288)
               .toImage()
               .convertToFormat(QImage::Format_RGB32);
    routePixels = 0;
    // Rows from 86 down skip the two 43-pixel headers above the map.
    for (int y = 86; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        // Strongly blue pixels with little red are taken as the route line.
        if (c.blue() > 150 && c.red() < 80) ++routePixels;
      }
  }
  const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/map-section-playback.png");
  EXPECT_TRUE(shot.save(file));
  EXPECT_GE(routePixels, 30) << "route line drawn; screenshot in " << file.toStdString();
}

}  // namespace
