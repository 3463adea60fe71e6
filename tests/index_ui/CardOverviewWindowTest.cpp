// The card overview window and indexing behind the main window, in the viewer's own window with
// the real engine and map page (offline: no tiles), on the index tests' generated card of
// scripted drives. Each test reads back what the user would see: the lists' rows, the map
// page's layers and pixels, and where playback went.
#include "CFileList.h"
#include "CWebBrowser2.h"
#include "CVRANViewerDlg.h"
#include "CardIndexing.h"
#include "CFrontViewerDlg.h"
#include "CardOverviewWindow.h"
#include "IndexFixture.h"
#include "Player.h"
#include "TelemetryScript.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using indextest::CardTime;

QVariant Evaluate(QWebEnginePage* page, const QString& script) {
  auto loop = std::make_shared<QEventLoop>();
  auto result = std::make_shared<QVariant>();
  auto done = std::make_shared<bool>(false);
  page->runJavaScript(script, [loop, result, done](const QVariant& v) {
    *result = v;
    *done = true;
    loop->quit();
  });
  if (!*done) {
    QTimer::singleShot(10000, loop.get(), &QEventLoop::quit);
    loop->exec();
  }
  return *result;
}

bool WaitForScript(QWebEnginePage* page, const QString& script, int timeoutMs = 15000) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    if (Evaluate(page, script).toBool()) return true;
    QTest::qWait(20);
  }
  return false;
}

// Waits until playback's clock (in tenths) lies in [from, to].
bool WaitForTick(int from, int to, int timeoutMs) {
  return QTest::qWaitFor(
      [&] {
        const int tick = player_globals.last_telemetry_tick;
        return tick >= from && tick <= to;
      },
      timeoutMs);
}

// A mouse event of `type` where the map shows `place` (the map moved there first), as Leaflet
// receives a real one.
QString MouseAt(const recgen::DriveState& place, const char* type) {
  return QStringLiteral("(function () { var place = [%1, %2]; vehicleMap.map.setView(place, 17, {animate: false});"
                        " var at = vehicleMap.map.latLngToContainerPoint(place);"
                        " var r = vehicleMap.map.getContainer().getBoundingClientRect();"
                        " var target = document.elementFromPoint(r.left + at.x, r.top + at.y);"
                        " target.dispatchEvent(new MouseEvent('%3', {bubbles: true, cancelable: true, button: %4,"
                        " clientX: r.left + at.x, clientY: r.top + at.y})); return true; })()")
      .arg(place.latitude, 0, 'f', 8)
      .arg(place.longitude, 0, 'f', 8)
      .arg(QLatin1String(type))
      .arg(QLatin1String(type) == QLatin1String("contextmenu") ? 2 : 0);
}

// Replaces the mount table the window watches, as a mount or an unmount changes it.
void WriteMountTable(const std::string& lines) {
  const fs::path table = std::getenv("TAVRO_MOUNTINFO");
  const fs::path next = table.string() + ".new";
  std::ofstream(next) << lines;
  fs::rename(next, table);
}

class CardOverviewWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    card_ = new fs::path(fs::current_path() / "card");
    av_log_set_level(AV_LOG_ERROR);
    ASSERT_EQ(recgen::WriteCard(*card_, indextest::ScriptedCard()), 0);
    // A card labelled VRAN-3 is the device of this label link; the table mounts it when a test says.
    const fs::path labels = fs::current_path() / "by-label";
    fs::create_directories(labels);
    fs::create_symlink("/dev/tavro-test-card", labels / "VRAN-3");
    setenv("TAVRO_DISK_BY_LABEL", labels.c_str(), 1);
    setenv("TAVRO_INTERNET_CONNECTED", "0", 1);
    window_ = new CVRANViewerDlg;
    window_->OnInitDialog();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
    unsetenv("TAVRO_INTERNET_CONNECTED");
    unsetenv("TAVRO_DISK_BY_LABEL");
    fs::remove_all(*card_);
    delete card_;
  }
  void TearDown() override {
    window_->StopPlayback();
    if (window_->m_overview) window_->m_overview->placeMenu()->hide();
  }

  // The card opened as a folder and indexed to the end, and the overview opened by its key,
  // showing the whole card.
  static CardOverviewWindow* Overview() {
    CardIndexing& indexing = *window_->m_indexing;
    if (indexing.root() != card_->string()) {
      window_->OpenFolder(card_->string());
      EXPECT_TRUE(QTest::qWaitFor([&] { return !indexing.running() && indexing.report().complete; }, 60000))
          << indexing.report().error;
    }
    if (!window_->m_overview || !window_->m_overview->isVisible()) {
      window_->activateWindow();
      QTest::keyClick(window_, Qt::Key_O);
    }
    CardOverviewWindow* overview = window_->m_overview;
    EXPECT_TRUE(overview && QTest::qWaitForWindowExposed(overview));
    EXPECT_TRUE(QTest::qWaitFor([&] { return overview->map()->HasDocument(); }, 20000));
    EXPECT_TRUE(WaitForScript(Page(), QStringLiteral("vehicleMap.viewer !== null")));
    overview->drivesList()->clearSelection();
    overview->kindFilter()->setCurrentIndex(0);
    overview->fromFilter()->setChecked(false);
    overview->toFilter()->setChecked(false);
    return overview;
  }
  static QWebEnginePage* Page() { return window_->m_overview->map()->page(); }
  static QStringList Row(QTreeWidget* list, int row) {
    QStringList texts;
    for (int c = 0; c < list->columnCount(); ++c) texts << list->topLevelItem(row)->text(c);
    return texts;
  }
  // The number in a distance cell, in metres.
  static double Metres(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(' '));
    return parts.value(0).toDouble() * (parts.value(1) == QLatin1String("km") ? 1000 : 1);
  }

  static CVRANViewerDlg* window_;
  static fs::path* card_;
};

CVRANViewerDlg* CardOverviewWindowTest::window_ = nullptr;
fs::path* CardOverviewWindowTest::card_ = nullptr;

TEST_F(CardOverviewWindowTest, ListsTheDrivesNewestFirstWithTheirFiguresAndFiltersTheirEvents) {
  CardOverviewWindow* overview = Overview();
  QTreeWidget* drives = overview->drivesList();
  ASSERT_EQ(drives->topLevelItemCount(), 3);
  // Date, start, end, duration, distance, max, average, events, recordings.
  const QStringList parked = Row(drives, 0), b = Row(drives, 1), a = Row(drives, 2);
  EXPECT_EQ(parked.mid(0, 4), (QStringList{"2026-03-14", "08:33:20", "08:33:30", "0:00:10"}));
  EXPECT_EQ(parked.mid(7), (QStringList{"3", "1"}));
  EXPECT_EQ(b.mid(0, 4), (QStringList{"2026-03-14", "08:31:40", "08:32:20", "0:00:40"}));
  EXPECT_EQ(b.mid(5), (QStringList{"70 km/h", "50 km/h", "8", "3"}));
  EXPECT_EQ(a.mid(0, 4), (QStringList{"2026-03-14", "08:30:00", "08:31:00", "0:01:00"}));
  EXPECT_EQ(a.mid(7), (QStringList{"15", "4"}));
  EXPECT_EQ(a[5], QStringLiteral("70 km/h"));
  const std::pair<int, recgen::TelemetryScript> scripted[] = {{1, {}}, {2, indextest::DriveA()}};
  for (const auto& [row, script] : scripted) {
    SCOPED_TRACE(row);
    const double to = row == 1 ? 39.4 : 59.4;  // the drive's last fix
    const double metres = recgen::ScriptedMetres(script, to) - recgen::ScriptedMetres(script, 0);
    EXPECT_NEAR(Metres(drives->topLevelItem(row)->text(4)), metres, metres * 0.02);
  }
  EXPECT_EQ(drives->topLevelItem(2)->toolTip(7),
            QStringLiteral("Lane departure 6, Vehicle ahead 3, Pedestrian 3, Harsh braking 1, Harsh acceleration 1, Impact 1"));
  EXPECT_EQ(overview->progressLabel()->text(), QStringLiteral("8 recordings indexed, 3 drives"));
  EXPECT_FALSE(overview->progressBar()->isVisible());
  EXPECT_FALSE(overview->cancelButton()->isVisible());

  // No drive selected: the whole card's events, newest first, each a pin on the map.
  QTreeWidget* events = overview->eventsList();
  EXPECT_EQ(events->topLevelItemCount(), 26);
  EXPECT_EQ(Row(events, 0)[3], QStringLiteral("20260314_083320_E.mp4"));
  EXPECT_TRUE(WaitForScript(Page(), QStringLiteral("Object.keys(overview.drives).length == 3 &&"
                                                   " overview.pins.getLayers().length == 26")));

  // Drive A selected: its events alone, its route alone on the map.
  drives->topLevelItem(2)->setSelected(true);
  EXPECT_EQ(events->topLevelItemCount(), 15);
  EXPECT_TRUE(WaitForScript(Page(), QStringLiteral("Object.keys(overview.drives).join() == '2' &&"
                                                   " overview.pins.getLayers().length == 15")));
  overview->kindFilter()->setCurrentIndex(overview->kindFilter()->findData(static_cast<int>(EventKind::Impact)));
  ASSERT_EQ(events->topLevelItemCount(), 1);
  const QString speed = QStringLiteral("%1 km/h").arg(recgen::DriveAt(indextest::DriveA(), 45).speed);
  EXPECT_EQ(Row(events, 0), (QStringList{"2026-03-14 08:30:45", "Impact", speed, "20260314_083040_N.mp4"}));

  // Dates: from the next day on nothing is left; up to the card's day everything is.
  overview->kindFilter()->setCurrentIndex(0);
  overview->fromDate()->setDate(QDate(2026, 3, 15));
  overview->fromFilter()->setChecked(true);
  EXPECT_EQ(events->topLevelItemCount(), 0);
  overview->fromFilter()->setChecked(false);
  overview->toDate()->setDate(QDate(2026, 3, 14));
  overview->toFilter()->setChecked(true);
  EXPECT_EQ(events->topLevelItemCount(), 15);
}

TEST_F(CardOverviewWindowTest, ScreenshotOfTheWholeCardOffline) {
  CardOverviewWindow* overview = Overview();
  ASSERT_TRUE(WaitForScript(Page(), QStringLiteral("Object.keys(overview.drives).length == 3")));
  EXPECT_TRUE(Evaluate(Page(), QStringLiteral("vehicleMap.tiles === null")).toBool()) << "no tile is asked for";
  // The routes drawn on the plain background, in the speed bands of 40 to 80 km/h (the scripted
  // drives go 50 to 70), blended at the lines' opacity. The web view paints a while after the
  // page has drawn (longer on the engine's first start), so the screen is read until it shows.
  const QColor background(0xe8, 0xe4, 0xdc);
  const auto blended = [&](QColor c) {
    return QColor(qRound(0.95 * c.red() + 0.05 * background.red()), qRound(0.95 * c.green() + 0.05 * background.green()),
                  qRound(0.95 * c.blue() + 0.05 * background.blue()));
  };
  const QColor bands[] = {blended(QColor(0x43, 0xa0, 0x47)), blended(QColor(0xf9, 0xa8, 0x25))};
  QImage shot;
  QRect map;
  int route = 0, plain = 0;
  for (int attempt = 0; attempt < 150 && (route <= 60 || plain <= map.width() * map.height() / 2); ++attempt) {
    QTest::qWait(100);
    const QRect place = overview->frameGeometry();
    shot = overview->screen()->grabWindow(0, place.x(), place.y(), place.width(), place.height()).toImage();
    map = QRect(overview->map()->mapTo(overview, QPoint(0, 0)) + (overview->geometry().topLeft() - place.topLeft()),
                overview->map()->size());
    route = plain = 0;
    for (int y = map.top(); y <= map.bottom(); ++y)
      for (int x = map.left(); x <= map.right(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        plain += c == background;
        for (const QColor& band : bands)
          route += std::abs(c.red() - band.red()) + std::abs(c.green() - band.green()) +
                   std::abs(c.blue() - band.blue()) < 24;
      }
  }
  const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/card-overview.png");
  EXPECT_TRUE(shot.save(file));
  EXPECT_GT(route, 60) << "screenshot in " << file.toStdString();
  EXPECT_GT(plain, map.width() * map.height() / 2) << "the plain background, no tiles";
}

TEST_F(CardOverviewWindowTest, EventDoubleClickPlaysItsRecordingFromThreeSecondsBefore) {
  CardOverviewWindow* overview = Overview();
  overview->kindFilter()->setCurrentIndex(overview->kindFilter()->findData(static_cast<int>(EventKind::LaneDeparture)));
  QTreeWidget* events = overview->eventsList();
  // Drive B's second lane departure, 17 s into its first recording.
  QTreeWidgetItem* item = nullptr;
  for (int row = 0; row < events->topLevelItemCount(); ++row)
    if (Row(events, row)[0] == QStringLiteral("2026-03-14 08:31:57")) item = events->topLevelItem(row);
  ASSERT_TRUE(item);
  ASSERT_EQ(item->text(3), QStringLiteral("20260314_083140_N.mp4"));
  events->scrollToItem(item);
  const QPoint at = events->visualItemRect(item).center();
  QTest::mouseClick(events->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(events->viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(QTest::qWaitFor([] { return window_->m_state.current_name == "20260314_083140_N.mp4"; }, 5000));
  // 14 s in: playback from the start would take 13 s to get there.
  ASSERT_TRUE(WaitForTick(135, 160, 6000)) << "playback at " << player_globals.last_telemetry_tick;
  // The picture follows the telemetry there (the engine shows the first picture after the seek).
  EXPECT_TRUE(QTest::qWaitFor(
      [] {
        const double shown = player_globals.picture_time;
        return shown >= 13.5 && shown <= 16.5;
      },
      3000))
      << "picture at " << player_globals.picture_time;
}

TEST_F(CardOverviewWindowTest, RouteClickPlaysThatMomentAndWhatHappenedHereListsEveryPass) {
  CardOverviewWindow* overview = Overview();
  // Drive A alone: a click on its route, 35 s into it, is 15 s into its second recording.
  overview->drivesList()->topLevelItem(2)->setSelected(true);
  ASSERT_TRUE(WaitForScript(Page(), QStringLiteral("Object.keys(overview.drives).join() == '2'")));
  ASSERT_TRUE(Evaluate(Page(), MouseAt(recgen::DriveAt(indextest::DriveA(), 35), "click")).toBool());
  ASSERT_TRUE(QTest::qWaitFor([] { return window_->m_state.current_name == "20260314_083020_N.mp4"; }, 5000));
  EXPECT_TRUE(WaitForTick(135, 170, 6000)) << "playback at " << player_globals.last_telemetry_tick;

  // The whole card: both drives passed the place of second 15.
  overview->drivesList()->clearSelection();
  ASSERT_TRUE(WaitForScript(Page(), QStringLiteral("Object.keys(overview.drives).length == 3")));
  ASSERT_TRUE(Evaluate(Page(), MouseAt(recgen::DriveAt({}, 15), "contextmenu")).toBool());
  QMenu* menu = overview->placeMenu();
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
  QStringList texts;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) texts << action->text();
  ASSERT_EQ(texts.size(), 3) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(texts[0], QStringLiteral("What happened here (within 50 m)"));
  EXPECT_TRUE(texts[1].startsWith(QStringLiteral("2026-03-14 08:31:55   20260314_083140_N.mp4   "))) << texts[1].toStdString();
  EXPECT_TRUE(texts[2].startsWith(QStringLiteral("2026-03-14 08:30:15   20260314_083000_N.mp4   "))) << texts[2].toStdString();
  menu->actions().last()->trigger();
  ASSERT_TRUE(QTest::qWaitFor([] { return window_->m_state.current_name == "20260314_083000_N.mp4"; }, 5000));
  EXPECT_TRUE(WaitForTick(140, 170, 6000)) << "playback at " << player_globals.last_telemetry_tick;

  // Where no drive went.
  recgen::DriveState nowhere = recgen::DriveAt({}, 15);
  nowhere.latitude += 0.01;  // about 1.1 km north of the road
  ASSERT_TRUE(Evaluate(Page(), MouseAt(nowhere, "contextmenu")).toBool());
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->actions().size() == 3 && !menu->actions().last()->isEnabled(); }, 5000));
  EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("No drive passed here"));
}

TEST_F(CardOverviewWindowTest, FrontPaneMenuOpensTheWindowWhereItWasLeftLastTime) {
  CardOverviewWindow* overview = Overview();
  const QRect place(140, 90, 900, 600);
  overview->setGeometry(place);
  overview->close();
  // As at the next start of the viewer: a new window, opened from the menu.
  delete window_->m_overview;
  window_->m_overview = nullptr;
  std::unique_ptr<QMenu> menu(window_->m_pFrontViewer->CommandMenu());
  QAction* entry = menu->actions().last();
  ASSERT_EQ(entry->text(), QStringLiteral("Card overview...\tO"));
  entry->trigger();
  ASSERT_TRUE(window_->m_overview);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_->m_overview));
  EXPECT_EQ(window_->m_overview->geometry(), place);
  EXPECT_TRUE(QTest::qWaitFor([] { return window_->m_overview->drivesList()->topLevelItemCount() == 3; }, 5000));
}

TEST_F(CardOverviewWindowTest, IndexingRunsBehindPlaybackAndStopsWhenTheCardGoes) {
  // The card mounted, read slowly (a quarter of a second a recording) so that a pass lasts.
  const fs::path point = fs::current_path() / "media" / "VRAN-3";
  fs::create_directories(point.parent_path());
  fs::copy(*card_, point, fs::copy_options::recursive);
  CardIndexing& indexing = *window_->m_indexing;
  std::atomic<int> scans{0};
  indexing.SetScanner([&scans](const std::string& path, RecordingScan& scan, const std::atomic<bool>* cancel) {
    ++scans;
    for (int i = 0; i < 25; ++i) {
      if (*cancel) return ScanResult::Cancelled;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ScanRecording(path, scan, cancel);
  });
  const std::string mounted = "90 30 8:17 / " + point.string() + " rw,relatime shared:60 - vfat /dev/tavro-test-card rw\n";
  WriteMountTable(mounted);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->m_state.m_bCardPresent && indexing.root() == point.string(); }, 5000));
  EXPECT_TRUE(indexing.running());

  // A recording plays while the card is indexed: pictures keep coming.
  window_->listPage(0)->PlayListRow(0);
  ASSERT_TRUE(QTest::qWaitFor([] { return player_globals.picture_time >= 0.5; }, 10000)) << "plays";
  std::set<double> pictures;
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 1000) {
    pictures.insert(player_globals.picture_time);
    QTest::qWait(20);
  }
  EXPECT_TRUE(indexing.running()) << "the pass lasted the second watched";
  EXPECT_GE(pictures.size(), 3u) << "pictures kept coming at 5 a second";
  EXPECT_GT(indexing.done(), 0);

  // The card goes: the pass stops at once, before it has read the card to the end.
  WriteMountTable("");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->m_state.m_bCardPresent; }, 5000));
  EXPECT_TRUE(indexing.root().empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !indexing.running(); }, 1000));
  const int scansBefore = scans;
  QTest::qWait(300);
  EXPECT_EQ(scans, scansBefore) << "nothing is read once the card is gone";
  EXPECT_LT(scansBefore, 8);

  // Found again, the card's index goes on where it stopped.
  WriteMountTable(mounted);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !indexing.running() && indexing.report().complete; }, 20000))
      << indexing.report().error;
  EXPECT_GT(indexing.report().unchanged, 0) << "the recordings stored before are not read again";
  EXPECT_EQ(indexing.report().recordings, 8);
  WriteMountTable("");
  ASSERT_TRUE(QTest::qWaitFor([&] { return indexing.root().empty(); }, 5000));
  indexing.SetScanner(ScanRecording);
  fs::remove_all(point.parent_path());
}

}  // namespace
