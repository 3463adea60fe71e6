// The evidence commands in the main window on a real playback: the front pane's menu, the
// frame-step, snapshot and clip-mark keys, the notice, the marks on the seek bar, and the marks
// and exports across the recordings of one drive.
// Screenshots of the menu and of the seek bar are left next to the test program.
#include "CFrontViewerDlg.h"
#include "CMySliderControl.h"
#include "CRearViewerDlg.h"
#include "CVRANViewerDlg.h"
#include "CWebBrowser2.h"
#include "CVehicleInfoDlg.h"
#include "CViewerCtlDlg.h"
#include "EvidenceTools.h"
#include "Player.h"
#include "RecordingGenerator.h"
#include "RecordingNavigation.h"
#include "RecordingSpan.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <SDL.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <fstream>
#include <memory>

namespace {

class Evidence : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The pictures folder, as the desktop's user-dirs.dirs names it.
    const QString config = QDir::current().filePath(QStringLiteral("xdg-config"));
    QDir().mkpath(config);
    std::ofstream(QDir(config).filePath(QStringLiteral("user-dirs.dirs")).toStdString())
        << "XDG_PICTURES_DIR=\"" << QDir::current().filePath(QStringLiteral("Pictures")).toStdString() << "\"\n";
    setenv("XDG_CONFIG_HOME", config.toLocal8Bit().constData(), 1);
    window_ = new CVRANViewerDlg;
    window_->OnInitDialog();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(window_);
    SDL_FlushEvents(SDL_USEREVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    CViewerCtlDlg* panel = window_->m_pViewerCtl;
    if (panel->shown_paused()) {
      panel->toggle_play_pause();
      (void)QTest::qWaitFor([] { return player_globals.paused_mirror == 0; }, 5000);
    }
    window_->StopRunningPlayer();
    player_globals.playing = 0;
  }

  // Plays a two-camera recording and pauses it once a second has been shown.
  static void PlayAndPause() {
    recgen::RecordingSpec spec;
    spec.durationSeconds = 20;
    spec.videos = {recgen::VideoSize{480, 270}, recgen::VideoSize{160, 90}};
    const std::string path = QDir::current().filePath(QStringLiteral("20261210_100001_N.mp4")).toStdString();
    ASSERT_EQ(recgen::WriteRecording(path, spec), 0);
    window_->OpenRecordingFile(QString::fromStdString(path));
    ASSERT_TRUE(QTest::qWaitFor([] { return player_globals.picture_time >= 1.0; }, 10000)) << "plays";
    window_->m_pViewerCtl->toggle_play_pause();
    ASSERT_TRUE(QTest::qWaitFor([] { return player_globals.paused_mirror == 1; }, 5000));
    QTest::qWait(300);
  }

  // A key as the user types it over the video (the window's key filter takes it first).
  static void Key(Qt::Key key) { QTest::keyClick(window_->m_pFrontViewer, key); }
  static QString Notice() { return window_->m_evidence->NoticeText(); }
  static QString Beside(const QString& name) { return QDir(QCoreApplication::applicationDirPath()).filePath(name); }

  // Two recordings of one drive (the second starts where the first ends) and one of a later
  // drive, in one folder.
  static std::vector<std::string> WriteDrive() {
    const QDir dir(QDir::current().filePath(QStringLiteral("drive")));
    dir.mkpath(QStringLiteral("."));
    std::vector<std::string> paths;
    int64_t frame = 0;
    for (const char* name : {"20261211_090000_N.mp4", "20261211_090010_N.mp4", "20261211_093000_N.mp4"}) {
      recgen::RecordingSpec spec;
      spec.durationSeconds = 10;
      spec.videos = {recgen::VideoSize{320, 180}};
      spec.firstFrame = frame;
      frame += 100;
      paths.push_back(dir.filePath(QString::fromLatin1(name)).toStdString());
      if (recgen::WriteRecording(paths.back(), spec) != 0) ADD_FAILURE() << "cannot write " << name;
    }
    return paths;
  }
  // Waits for `path` to play, lets it reach `seconds` and pauses it.
  static void PlayUntil(const std::string& path, double seconds) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->m_state.current_path == path; }, 10000)) << path;
    if (window_->m_pViewerCtl->shown_paused()) window_->m_pViewerCtl->toggle_play_pause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player_globals.picture_time >= seconds; }, 10000)) << "plays";
    window_->m_pViewerCtl->toggle_play_pause();
    ASSERT_TRUE(QTest::qWaitFor([] { return player_globals.paused_mirror == 1; }, 5000));
  }
  // Answers the save dialog the next command opens with `path`.
  static void AnswerSaveDialog(const QString& path) {
    QTimer::singleShot(0, [path] {
      (void)QTest::qWaitFor([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
                            10000);
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();  // the dialog's own check of the name
      }
    });
  }
  static CMySliderControl* Seek() {
    return qobject_cast<CMySliderControl*>(window_->control(CViewerCtlDlg::kSeekSlider));
  }

  static CVRANViewerDlg* window_;
};

CVRANViewerDlg* Evidence::window_ = nullptr;

TEST_F(Evidence, PaneMenuOffersTheEvidenceCommandsWhilePlaying) {
  std::unique_ptr<QMenu> idle(window_->m_pFrontViewer->CommandMenu());
  // The card overview, last, opens whether or not anything plays.
  for (QAction* a : idle->actions())
    if (!a->isSeparator()) {
      EXPECT_EQ(a->isEnabled(), a == idle->actions().last()) << a->text().toStdString();
    }

  PlayAndPause();
  std::unique_ptr<QMenu> menu(window_->m_pFrontViewer->CommandMenu());
  QStringList texts;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) {
      texts << a->text().section(QLatin1Char('\t'), 0, 0);
      EXPECT_TRUE(a->isEnabled());
    }
  EXPECT_EQ(texts, (QStringList{"Next frame", "Previous frame", "Snapshot", "Set clip start", "Set clip end",
                                "Export clip...", "Export evidence video...", "Export evidence folder...",
                                "Export GPS track...", "Card overview..."}));
  menu->popup(window_->m_pFrontViewer->mapToGlobal(QPoint(200, 100)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
  QTest::qWait(200);
  EXPECT_TRUE(menu->grab().save(Beside(QStringLiteral("evidence-pane-menu.png"))));
  menu->hide();
}

TEST_F(Evidence, KeysStepSnapAndMarkTheClip) {
  PlayAndPause();
  const double shown = player_globals.picture_time;
  Key(Qt::Key_Period);
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::fabs(player_globals.picture_time - (shown + 0.1)) < 0.001; }, 5000))
      << "one picture on";
  Key(Qt::Key_Comma);
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::fabs(player_globals.picture_time - shown) < 0.001; }, 5000))
      << "one picture back";

  // Snapshot: both cameras, named after the recording and the position, announced in the window.
  Key(Qt::Key_S);
  const QString folder = QDir::current().filePath(QStringLiteral("Pictures/TAVRO Viewer"));
  EXPECT_EQ(EvidenceTools::SnapshotFolder(), folder);
  const int tenths = int(std::floor(shown * 10 + 1e-6));
  const QString base = QStringLiteral("20261210_100001_N_00-00-%1.%2")
                           .arg(tenths / 10, 2, 10, QLatin1Char('0'))
                           .arg(tenths % 10);
  EXPECT_TRUE(Notice().contains(base + "_front.png")) << Notice().toStdString();
  const QImage front(QDir(folder).filePath(base + "_front.png"));
  const QImage rear(QDir(folder).filePath(base + "_rear.png"));
  EXPECT_EQ(front.size(), QSize(480, 270)) << "the video's own size, not the pane's";
  EXPECT_EQ(rear.size(), QSize(160, 90));
  EXPECT_EQ(front.text(QStringLiteral("Recording")), "20261210_100001_N");

  // Clip marks on the seek bar: start here, end five pictures on.
  Key(Qt::Key_BracketLeft);
  for (int i = 0; i < 5; ++i) {
    const double before = player_globals.picture_time;
    Key(Qt::Key_Period);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player_globals.picture_time > before + 0.05; }, 5000));
  }
  Key(Qt::Key_BracketRight);
  auto* seek = qobject_cast<CMySliderControl*>(window_->control(CViewerCtlDlg::kSeekSlider));
  ASSERT_TRUE(seek);
  EXPECT_NEAR(seek->ClipStart(), shown * 1000 / 20, 2);
  EXPECT_NEAR(seek->ClipEnd(), (shown + 0.5) * 1000 / 20, 2);
  EXPECT_TRUE(Notice().startsWith("Clip end")) << Notice().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([] { return Notice().isEmpty(); }, 4000)) << "the notice goes after about 2 s";

  // A wider band for the picture: from 2 s to 12 s of the 20.
  window_->m_pViewerCtl->SetClipMarks(2.0, 12.0);
  QTest::qWait(100);
  const QImage bar = seek->grab().toImage();
  EXPECT_TRUE(bar.save(Beside(QStringLiteral("evidence-seek-bar-clip-marks.png"))));
  const QRgb band = bar.pixel(seek->ColumnOf(350), seek->height() / 2);
  EXPECT_GT(qRed(band), qBlue(band) + 60) << "the band is drawn between the marks";
}

// Every pane, and the map's own window, hands its keys to the main window's command table: a
// step and play/pause typed in each act on the playback.
TEST_F(Evidence, KeysTypedInEveryPaneRunTheWindowsCommands) {
  PlayAndPause();
  std::vector<QWidget*> targets = {window_->m_pFrontViewer, window_->m_pViewerCtl, window_->m_pVehicleInfo,
                                   window_->m_pRearViewer};
  if (QWidget* map = window_->m_pRearViewer->browser())
    targets.push_back(map->focusProxy() ? map->focusProxy() : map);
  for (QWidget* target : targets) {
    SCOPED_TRACE(target->metaObject()->className());
    const double shown = player_globals.picture_time;
    QTest::keyClick(target, Qt::Key_Period);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::fabs(player_globals.picture_time - (shown + 0.1)) < 0.001; }, 5000))
        << "one picture on";
    QTest::keyClick(target, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([] { return player_globals.paused_mirror == 0; }, 5000)) << "plays";
    EXPECT_FALSE(window_->m_pViewerCtl->shown_paused());
    QTest::keyClick(target, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([] { return player_globals.paused_mirror == 1; }, 5000)) << "paused again";
    EXPECT_TRUE(window_->m_pViewerCtl->shown_paused());
  }
}

// Start mark in the first recording, the next one plays, end mark in it: the band runs from the
// second recording's start to the end mark, and the clip and the evidence folder cover the span
// across both recordings.
TEST_F(Evidence, MarksSpanTheRecordingsOfADrive) {
  const std::vector<std::string> drive = WriteDrive();
  RecordingSpan span;
  std::string error;
  ASSERT_TRUE(span.Open({drive[0], drive[1]}, &error)) << error;
  const double first_seconds = span.Files()[1].offset;

  window_->OpenRecordingFile(QString::fromStdString(drive[0]));
  PlayUntil(drive[0], 6.0);
  Key(Qt::Key_BracketLeft);
  CMySliderControl* seek = Seek();
  ASSERT_GT(seek->ClipStart(), 0);
  const double start = seek->ClipStart() * first_seconds / 1000;
  EXPECT_NEAR(start, player_globals.picture_time, 0.02);

  NextRecording(*window_);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->m_state.current_path == drive[1]; }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return seek->ClipStart() == 0 && seek->ClipEnd() < 0; }, 10000))
      << "the start mark stays, the band over the whole of the next recording: " << seek->ClipStart() << " "
      << seek->ClipEnd();
  PlayUntil(drive[1], 2.0);
  Key(Qt::Key_BracketRight);
  const double second_seconds = span.Files()[1].seconds;
  EXPECT_EQ(seek->ClipStart(), 0) << "the band from the recording's start";
  ASSERT_GT(seek->ClipEnd(), 0);
  const double end = seek->ClipEnd() * second_seconds / 1000;
  EXPECT_NEAR(end, player_globals.picture_time, 0.02);

  // The clip: from the start mark in the first recording to the end mark in the second.
  const QString clip = QDir::current().filePath(QStringLiteral("drive-clip.mp4"));
  QFile::remove(clip);
  AnswerSaveDialog(clip);
  window_->RunCommand(ViewerCommand::ExportClip);
  EXPECT_TRUE(Notice().startsWith("Saved")) << Notice().toStdString();
  AVFormatContext* ic = nullptr;
  ASSERT_EQ(avformat_open_input(&ic, QFile::encodeName(clip).constData(), nullptr, nullptr), 0) << "no clip";
  avformat_find_stream_info(ic, nullptr);
  const double length = ic->duration / double(AV_TIME_BASE);
  avformat_close_input(&ic);
  EXPECT_NEAR(length, first_seconds - start + end, 0.1 + 0.02) << "the marked span, within a picture";

  // The evidence folder: a new folder whose manifest names both recordings.
  const QString folder = QDir::current().filePath(QStringLiteral("drive-evidence"));
  QDir(folder).removeRecursively();
  AnswerSaveDialog(folder);
  window_->RunCommand(ViewerCommand::ExportEvidenceFolder);
  EXPECT_EQ(Notice(), "Evidence folder saved to " + folder);
  QFile manifest(QDir(folder).filePath(QStringLiteral("manifest.json")));
  ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
  const QByteArray text = manifest.readAll();
  EXPECT_TRUE(text.contains("20261211_090000_N.mp4") && text.contains("20261211_090010_N.mp4")) << text.constData();
  EXPECT_FALSE(text.contains("20261211_093000_N.mp4"));

  // A name that is taken is left alone (the dialog would open a folder of that name instead).
  AnswerSaveDialog(clip);
  window_->RunCommand(ViewerCommand::ExportEvidenceFolder);
  EXPECT_TRUE(Notice().endsWith("already exists")) << Notice().toStdString();
}

// A recording of another drive drops the marks: no band, nothing to export.
TEST_F(Evidence, ARecordingOutsideTheDriveDropsTheMarks) {
  const std::vector<std::string> drive = WriteDrive();
  window_->OpenRecordingFile(QString::fromStdString(drive[1]));
  PlayUntil(drive[1], 1.0);
  Key(Qt::Key_BracketLeft);
  CMySliderControl* seek = Seek();
  ASSERT_GE(seek->ClipStart(), 0);

  NextRecording(*window_);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->m_state.current_path == drive[2]; }, 10000));
  PlayUntil(drive[2], 1.0);
  EXPECT_EQ(seek->ClipStart(), -1);
  EXPECT_EQ(seek->ClipEnd(), -1);
  Key(Qt::Key_BracketRight);
  EXPECT_EQ(seek->ClipStart(), -1) << "the start of the other drive's recording is gone";
  window_->RunCommand(ViewerCommand::ExportClip);
  EXPECT_TRUE(Notice().startsWith("Set the clip's start")) << Notice().toStdString();
}

}  // namespace
