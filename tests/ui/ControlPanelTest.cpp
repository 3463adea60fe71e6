// The control panel on its own: slider rules, the load-level clamp, tooltips, time labels, the
// play/pause toggle and the keys it swallows.
#include "CGdipButton.h"
#include "CMySliderControl.h"
#include "CViewerCtlDlg.h"
#include "Player.h"
#include "ViewerMessage.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "Engine.h"

namespace {

template <class T>
T* Control(QWidget* panel, int id) {
  // The lookup uses the object name "ctl" followed by the numeric id, so plain ids such as 1003
  // and the panel's named constants find the same widgets; findChild returns null when nothing
  // matches.
  return panel->findChild<T*>(QStringLiteral("ctl%1").arg(id));
}

class ControlPanel : public ::testing::Test {
protected:
  void SetUp() override {
    parent_.resize(720, 75);
    // The panel is a child of parent_, so it is destroyed together with the fixture's widget.
    panel_ = new CViewerCtlDlg(&parent_);
    parent_.show();
    // Waiting until the window is exposed gives the sliders their real size before the clicks,
    // which are placed from the widget's width.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent_));
    speed_ = Control<CMySliderControl>(panel_, CViewerCtlDlg::kSpeedSlider);
    volume_ = Control<CMySliderControl>(panel_, CViewerCtlDlg::kVolumeSlider);
    seek_ = Control<CMySliderControl>(panel_, CViewerCtlDlg::kSeekSlider);
    ASSERT_TRUE(speed_ && volume_ && seek_);
  }

  // The thumb dragged to `position`: what the slider reports while tracking.
  static void Track(CMySliderControl* slider, int position) {
    // The value is set first so that it already matches the position that HScroll carries.
    slider->setValue(position);
    emit slider->HScroll(5, position);
  }

  void Post(unsigned message, int64_t wparam, int64_t lparam) {
    ViewerMessage::post(panel_, message, wparam, lparam);
    // Delivers the queued message to the panel at once, so the checks that follow see its effect
    // without running an event loop.
    QCoreApplication::sendPostedEvents(panel_);
  }

  QWidget parent_;
  CViewerCtlDlg* panel_ = nullptr;
  CMySliderControl* speed_ = nullptr;
  CMySliderControl* volume_ = nullptr;
  CMySliderControl* seek_ = nullptr;
};

TEST_F(ControlPanel, StartsWithItsRangesLabelsTipsAndTransportDisabled) {
  EXPECT_EQ(seek_->maximum(), 1000);
  EXPECT_EQ(speed_->maximum(), 350);
  EXPECT_EQ(speed_->value(), 0);
  EXPECT_EQ(volume_->maximum(), 128);
  EXPECT_EQ(volume_->value(), 63);
  EXPECT_EQ(speed_->toolTip(), "Speed 1x");
  EXPECT_EQ(volume_->toolTip(), "Volume: 50%");
  EXPECT_EQ(Control<QLabel>(panel_, CViewerCtlDlg::kElapsedLabel)->text(), "00:00:00");
  EXPECT_EQ(Control<QLabel>(panel_, CViewerCtlDlg::kTotalLabel)->text(), "00:00:00");
  // These six ids start disabled and become enabled through enable_transport(true); ids 1004, 1010
  // and 1011 are enabled from the start.
  for (int id : {1003, 1005, 1006, 1007, 1008, 1009})
    EXPECT_FALSE(Control<QWidget>(panel_, id)->isEnabled()) << id;
  for (int id : {1004, 1010, 1011}) EXPECT_TRUE(Control<QWidget>(panel_, id)->isEnabled()) << id;
  panel_->enable_transport(true);
  for (int id : {1003, 1005, 1006, 1007, 1008, 1009})
    EXPECT_TRUE(Control<QWidget>(panel_, id)->isEnabled()) << id;
}

TEST_F(ControlPanel, SpeedSliderPositionsGiveSpeedsAndTips) {
  const struct {
    int position, speed;
  } cases[] = {{0, 1}, {99, 1}, {100, 2}, {250, 3}, {350, 4}, {199, 2}, {300, 4}};
  for (const auto& c : cases) {
    Track(speed_, c.position);
    EXPECT_EQ(get_speed(), c.speed) << c.position;
    EXPECT_EQ(speed_->toolTip(), QString("Speed %1x").arg(c.speed)) << c.position;
  }
}

TEST_F(ControlPanel, LoadLevelLowersTheSpeedRangeAndClampsThePosition) {
  const struct {
    int level, start, maximum, position, speed;
  } cases[] = {
      {2, 300, 150, 150, 2},  // both a 1920-wide and a second video: at most 2x
      {1, 300, 250, 250, 3},  // one of them: at most 3x
      {0, 300, 350, 300, 4},  // neither
      {1, 120, 250, 120, 2},  // below the new maximum the position stays
  };
  for (const auto& c : cases) {
    // The full range is restored before each case, because the previous case may have lowered the
    // maximum, and setting the start position would otherwise be clamped.
    speed_->setRange(0, 350);
    Track(speed_, c.start);
    Post(0x41B, c.level, 0);
    EXPECT_EQ(speed_->maximum(), c.maximum) << "level " << c.level;
    EXPECT_EQ(speed_->value(), c.position) << "level " << c.level;
    EXPECT_EQ(get_speed(), c.speed) << "level " << c.level;
    EXPECT_EQ(speed_->toolTip(), QString("Speed %1x").arg(c.speed));
  }
}

TEST_F(ControlPanel, VolumeSliderSetsTheVolumeAndItsTip) {
  const struct {
    int position;
    const char* tip;
  } cases[] = {{64, "Volume: 50%"}, {128, "Volume: 100%"}, {63, "Volume: 49%"}, {0, "Volume: 0%"}};
  for (const auto& c : cases) {
    Track(volume_, c.position);
    EXPECT_EQ(volume_->toolTip(), c.tip);
    EXPECT_EQ(player_globals.requested_volume.load(), c.position);
  }
}

TEST_F(ControlPanel, ClickOnTheSeekSliderSeeksToTheClickedFraction) {
  panel_->enable_transport(true);
  // The seek goes to the engine as a command in SDL's event queue: read it there.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  // Clearing older seek events leaves only the event from this click for PeepEvents to take.
  SDL_FlushEvent(kEventSeekPermille);
  QTest::mouseClick(seek_, Qt::LeftButton, {}, QPoint(seek_->width() / 2, seek_->height() / 2));
  QCoreApplication::processEvents();
  SDL_Event command{};
  ASSERT_EQ(SDL_PeepEvents(&command, 1, SDL_GETEVENT, kEventSeekPermille, kEventSeekPermille), 1);
  // A click at the middle of 0 to 1000 should seek near 500; the margin of 20 allows for the
  // slider's edges.
  EXPECT_NEAR(command.user.code, 500, 20);
  EXPECT_NEAR(seek_->value(), 500, 20);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(ControlPanel, TimeLabelsShowHoursMinutesSeconds) {
  auto* elapsed = Control<QLabel>(panel_, CViewerCtlDlg::kElapsedLabel);
  auto* total = Control<QLabel>(panel_, CViewerCtlDlg::kTotalLabel);
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {{3725, "01:02:05"}, {59, "00:00:59"}, {719 * 3600 + 1, "719:00:01"}};
  for (const auto& c : cases) {
    Post(0x415, 0, c.seconds);
    EXPECT_EQ(elapsed->text(), c.text) << c.seconds;
  }
  // 720 hours and more are not shown.
  Post(0x415, 0, 720 * 3600);
  // 720 hours or more leaves the previous text in place.
  EXPECT_EQ(elapsed->text(), "719:00:01");

  // The duration is in microseconds and its fraction is dropped, not rounded: 3725.999999 s still
  // shows 01:02:05; a negative duration leaves the label unchanged.
  panel_->set_duration(3725LL * 1000000 + 999999);
  EXPECT_EQ(total->text(), "01:02:05");
  panel_->set_duration(-1);
  EXPECT_EQ(total->text(), "01:02:05");
}

TEST_F(ControlPanel, ElapsedLabelKeepsTheLastTimeWhileTheClockIsNotAvailable) {
  auto* elapsed = Control<QLabel>(panel_, CViewerCtlDlg::kElapsedLabel);
  panel_->set_duration(600LL * 1000000);
  Post(0x415, 0, 125);
  ASSERT_EQ(elapsed->text(), "00:02:05");
  // A seek (paused or not): the engine has no time until the clock settles.
  Post(0x415, 0, -1);
  EXPECT_EQ(elapsed->text(), "00:02:05");
  Post(0x415, 0, 300);
  EXPECT_EQ(elapsed->text(), "00:05:00");
  // The next recording starts from zero.
  panel_->set_duration(60LL * 1000000);
  EXPECT_EQ(elapsed->text(), "00:00:00");
  Post(0x415, 0, -1);
  EXPECT_EQ(elapsed->text(), "00:00:00");
}

TEST_F(ControlPanel, PositionMessageMovesTheSeekSlider) {
  // The wparam of 0x414 is taken as the seek slider's position on its own 0 to 1000 scale.
  Post(0x414, 437, 0);
  EXPECT_EQ(seek_->value(), 437);
}

TEST_F(ControlPanel, PlayToggleSwapsImageTipAndPausedState) {
  panel_->enable_transport(true);
  auto* play = Control<CGdipButton>(panel_, CViewerCtlDlg::kPlayButton);
  // The tip names what a click would do: "Pause" while playing, "Play" once paused.
  EXPECT_EQ(play->toolTip(), "Pause");
  QTest::mouseClick(play, Qt::LeftButton);
  EXPECT_TRUE(panel_->shown_paused());
  EXPECT_TRUE(play->IsToggled());
  EXPECT_EQ(play->toolTip(), "Play");

  // Space, through the main window's command, flips the image too.
  panel_->toggle_play_pause();
  EXPECT_FALSE(panel_->shown_paused());
  EXPECT_FALSE(play->IsToggled());
  EXPECT_EQ(play->toolTip(), "Pause");
}

TEST_F(ControlPanel, EndOfFileAsksForTheNextRecording) {
  QSignalSpy next(panel_, &CViewerCtlDlg::nextRequested);
  // Message 0x418 makes the panel emit nextRequested exactly once.
  Post(0x418, 0, 0);
  EXPECT_EQ(next.count(), 1);
}

}  // namespace
