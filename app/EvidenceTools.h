// The evidence commands of the front pane's menu and of their keys: frame steps, snapshots, the
// clip's marks and its exports (clip, evidence video, evidence folder), and the GPS track of the
// recording playing. They act on the recording playing (or paused); each result shows for about
// two seconds in a notice over the video.
//
// The clip's marks may lie in different recordings of one drive: they stay while the recordings
// played next continue the drive (RecordingSpan's rule, over the recordings between them in the
// list), and go when one outside it plays. They are held as times on the drive's timeline.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include "RecordingSpan.h"
#include "ViewerCommand.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QTimer;
class QWidget;

class EvidenceTools : public QObject {
  Q_OBJECT
public:
  struct Hooks {
    std::function<std::string()> currentPath;  // the recording playing, empty for none
    // Seconds in the recording playing; NaN for an end not set (the band then runs to that side's end).
    std::function<void(double start, double end)> showClipMarks;
    std::function<QRect()> noticeArea;                       // the video's area in the window
    std::function<std::vector<std::string>()> listedPaths;  // the playing recording's list, in order
  };
  EvidenceTools(QWidget* window, Hooks hooks);

  // Carries out an evidence command (frame steps, snapshot, marks, exports); nothing happens
  // while no recording plays.
  void Run(ViewerCommand command);
  // A recording starts playing: keeps the marks when it continues their drive, else drops them,
  // and shows the marks that fall in it.
  void RecordingStarted(const std::string& path);
  // Where snapshots go: the pictures folder's "TAVRO Viewer".
  static QString SnapshotFolder();

  // The notice showing, empty when none (for tests).
  QString NoticeText() const;

private:
  void Notify(const QString& text);
  void TakeSnapshot(const std::string& path);
  void SetMark(bool start);
  void DropMarks();
  void ShowMarks(const std::string& path);
  // The recordings the marked span covers and the span's times on their timeline; false with the
  // reason when both marks are not set or the recordings cannot be read.
  bool MarkedSpan(RecordingSpan* span, double* from, double* to, QString* error) const;
  // Runs `work` on a worker thread behind a modal progress dialog; `work` gets the progress
  // callback (fraction done; false once cancelled). Without `cancellable` the dialog only shows
  // that the work goes on.
  void RunWithProgress(const QString& title, const QString& label, bool cancellable,
                       const std::function<void(const std::function<bool(double)>&)>& work);
  // The save dialog of an mp4 export of `inputs` from `from` on, its name suggested in the home
  // folder as <first recording>_<position><tail>.mp4; ".mp4" is added to a name without an
  // extension, and an input or an existing file is refused or confirmed. Empty when not confirmed.
  QString AskMp4Target(const QString& title, const std::vector<std::string>& inputs, double from, const char* tail);
  void ExportMarkedClip();
  void ExportMarkedVideo();
  void ExportMarkedFolder();

  QWidget* m_window;
  Hooks m_hooks;
  QLabel* m_notice = nullptr;
  QTimer* m_noticeTimer = nullptr;
  // The recordings from the first one marked or played since to the last, the marks on its timeline.
  RecordingSpan m_span;
  double m_clipStart = NAN;
  double m_clipEnd = NAN;
};
