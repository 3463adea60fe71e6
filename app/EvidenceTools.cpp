/*
 * Carries out the evidence commands on the recording playing and reports each outcome in a notice
 * label that a single-shot timer hides. Clip marks are seconds on the timeline of m_span, a
 * RecordingSpan of recordings that continue one another. SetMark opens the span on the current
 * file when needed, RecordingStarted grows or drops it as playback moves on, and ShowMarks turns
 * the marks back into the current file's seconds. Exports first cut the span down to the marked
 * recordings, ask for a target, then run on a worker thread behind RunWithProgress, which returns
 * only after that thread has been joined.
 */
#include "EvidenceTools.h"

#include "ClipExport.h"
#include "EvidenceFolder.h"
#include "EvidenceVideo.h"
#include "ExportGpsTrack.h"
#include "ExportTarget.h"
#include "Player.h"
#include "RecordingClock.h"
#include "Snapshot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// How long a notice stays up; each Notify restarts the timer, so a newer notice gets its own full
// two seconds.
constexpr int kNoticeMs = 2000;

// The time of the picture shown, which is what a snapshot or a mark should hold.
double ShownTime()
{
  // NaN means no picture has been shown yet and is passed on; a slightly negative time is clamped,
  // so -0.04 becomes 0.
  const double t = player_globals.picture_time;
  return std::isnan(t) ? NAN : std::max(0.0, t);
}

// Matches the exact path string; -1 tells callers that the recording lies outside the span.
int FileIndex(const RecordingSpan& span, const std::string& path)
{
  const auto& files = span.Files();
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i].path == path)
      return int(i);
  return -1;
}

// All four version numbers must be defined at build time, otherwise "unknown"; only the evidence
// folder export records this text.
QString ProgramVersion()
{
#if defined(TAVRO_VERSION_MAJOR) && defined(TAVRO_VERSION_MINOR) && defined(TAVRO_VERSION_PATCH) && \
    defined(TAVRO_VERSION_TWEAK)
  return QStringLiteral("%1.%2.%3.%4")
      .arg(TAVRO_VERSION_MAJOR)
      .arg(TAVRO_VERSION_MINOR)
      .arg(TAVRO_VERSION_PATCH)
      .arg(TAVRO_VERSION_TWEAK);
#else
  return QStringLiteral("unknown");
#endif
}

}  // namespace

// The label is a child of the window and stays hidden until Notify.
EvidenceTools::EvidenceTools(QWidget* window, Hooks hooks) : QObject(window), m_window(window), m_hooks(std::move(hooks))
{
  m_notice = new QLabel(window);
  // Native, so that it shows above the video surfaces (native windows themselves).
  m_notice->setAttribute(Qt::WA_NativeWindow);
  m_notice->setStyleSheet(QStringLiteral(
      "QLabel { background: rgba(20, 20, 20, 220); color: white; padding: 4px 8px; font: 12px 'Liberation Sans'; }"));
  m_notice->hide();
  m_noticeTimer = new QTimer(this);
  m_noticeTimer->setSingleShot(true);
  connect(m_noticeTimer, &QTimer::timeout, m_notice, &QWidget::hide);
}

// Only builds the path; TakeSnapshot creates the folder before it writes.
QString EvidenceTools::SnapshotFolder()
{
  return QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).filePath(QStringLiteral("TAVRO Viewer"));
}

QString EvidenceTools::NoticeText() const { return m_notice->isVisible() ? m_notice->text() : QString(); }

// Keeps 8 px of margin inside the video area: in an area 640 wide with its bottom at 479, a label
// 24 high is at most 624 wide, and its top sits at 479 - 24 - 8 = 447.
void EvidenceTools::Notify(const QString& text)
{
  const QRect area = m_hooks.noticeArea();
  m_notice->setText(text);
  m_notice->setMaximumWidth(area.width() - 16);
  m_notice->adjustSize();
  m_notice->move(area.left() + 8, area.bottom() - m_notice->height() - 8);
  m_notice->show();
  m_notice->raise();
  m_noticeTimer->start(kNoticeMs);
}

void EvidenceTools::Run(ViewerCommand command)
{
  // Empty both when nothing plays and when the hook has no path, so even the frame steps do
  // nothing then.
  const std::string path = player_globals.playing ? m_hooks.currentPath() : std::string();
  if (path.empty())
    return;
  switch (command) {
    case ViewerCommand::NextFrame: step_frame(+1); break;
    case ViewerCommand::PreviousFrame: step_frame(-1); break;
    case ViewerCommand::Snapshot: TakeSnapshot(path); break;
    case ViewerCommand::ClipStart: SetMark(true); break;
    case ViewerCommand::ClipEnd: SetMark(false); break;
    case ViewerCommand::ExportClip: ExportMarkedClip(); break;
    case ViewerCommand::ExportEvidenceVideo: ExportMarkedVideo(); break;
    case ViewerCommand::ExportEvidenceFolder: ExportMarkedFolder(); break;
    case ViewerCommand::ExportGpsTrack: {
      // Exports the track of the current recording only; an empty result leaves no notice.
      const QString result = ::ExportGpsTrack(m_window, {path});
      if (!result.isEmpty())
        Notify(result);
      break;
    }
    default: break;  // not an evidence command
  }
}

void EvidenceTools::TakeSnapshot(const std::string& path)
{
  // Snapshots are taken at the picture on screen, not at the decoder's position.
  const double at = ShownTime();
  if (std::isnan(at))
    return Notify(QStringLiteral("Snapshot failed: no picture shown yet"));
  const QString folder = SnapshotFolder();
  if (!QDir().mkpath(folder))
    return Notify(QStringLiteral("Snapshot failed: cannot make the folder ") + folder);
  // File prefix in the snapshot folder: the recording's base name, "_", and the position written
  // with '-'. SaveSnapshots may write several files, and all of them are named in the notice.
  const std::string prefix =
      QDir(folder).filePath(QString::fromStdString(RecordingBaseName(path) + "_" + PositionText(at, '-'))).toStdString();
  // The save runs on this thread, so the wait cursor covers it and is restored before any notice.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const SnapshotResult result = SaveSnapshots(path, at, prefix);
  QApplication::restoreOverrideCursor();
  if (!result.ok)
    return Notify(QStringLiteral("Snapshot failed: ") + QString::fromStdString(result.error));
  QStringList names;
  for (const std::string& file : result.files)
    names << QFileInfo(QString::fromStdString(file)).fileName();
  Notify(QStringLiteral("Saved ") + names.join(QStringLiteral(", ")));
}

void EvidenceTools::RecordingStarted(const std::string& path)
{
  // With no marks, the span is reset as well, so a later mark starts a new span on the recording
  // then playing.
  if (std::isnan(m_clipStart) && std::isnan(m_clipEnd))
    return DropMarks();
  if (FileIndex(m_span, path) < 0) {
    // The span grows to the recording now playing when every recording between them in the list
    // continues the one before it.
    const std::vector<std::string> listed = m_hooks.listedPaths();
    // Yields listed.size() for a path missing from the list; the check below treats that as a
    // failure.
    auto at = [&](const std::string& p) { return std::find(listed.begin(), listed.end(), p) - listed.begin(); };
    const std::string first = m_span.Files().front().path;
    const auto i_first = at(first), i_last = at(m_span.Files().back().path), i_path = at(path);
    const auto n = std::ptrdiff_t(listed.size());
    RecordingSpan grown;
    std::string error;
    // The grown span runs from the lower to the higher index of the old ends and the new path,
    // inclusive. Open fails when those recordings do not continue one another, and then the marks
    // are dropped.
    if (i_first == n || i_last == n || i_path == n ||
        !grown.Open({listed.begin() + std::min(i_first, i_path), listed.begin() + std::max(i_last, i_path) + 1},
                    &error)) {
      DropMarks();
      return Notify(QStringLiteral("Clip marks dropped: another drive"));
    }
    // Marks move by the old first recording's offset in the grown span. If a 60 s recording is
    // added in front, a mark at 10 becomes 70. If the recording is added after the span, the shift
    // is 0.
    const double shift = grown.Files()[FileIndex(grown, first)].offset;
    m_clipStart += shift;
    m_clipEnd += shift;
    m_span = std::move(grown);
  }
  ShowMarks(path);
}

void EvidenceTools::DropMarks()
{
  m_clipStart = m_clipEnd = NAN;
  m_span = RecordingSpan();
  m_hooks.showClipMarks(NAN, NAN);
}

void EvidenceTools::ShowMarks(const std::string& path)
{
  // A recording outside the span shows no band.
  const int i = FileIndex(m_span, path);
  if (i < 0)
    return m_hooks.showClipMarks(NAN, NAN);
  const SpanFile& file = m_span.Files()[size_t(i)];
  // Unset marks stay NaN after subtraction; comparisons with NaN are false, so the checks below
  // pass them through.
  const double start = m_clipStart - file.offset, end = m_clipEnd - file.offset;
  // Nothing of the span in this recording: it lies wholly before the start or after the end.
  if (start >= file.seconds || end <= 0)
    return m_hooks.showClipMarks(NAN, NAN);
  // A start in an earlier recording shows as this one's start, an end in a later one as none
  // (the band to the end); an end with no start shows alone only in its own recording.
  if (std::isnan(m_clipStart) && end >= file.seconds)
    return m_hooks.showClipMarks(NAN, NAN);
  // For example, with offset 60, length 60, start 50 and end 130, the local times are -10 and 70,
  // so the band shows as (0, none).
  m_hooks.showClipMarks(std::isnan(start) ? NAN : std::max(0.0, start), end < file.seconds ? end : NAN);
}

void EvidenceTools::SetMark(bool start)
{
  // With no picture shown, the key press is ignored without a notice.
  const double at = ShownTime();
  if (std::isnan(at))
    return;
  const std::string path = m_hooks.currentPath();
  // Marking in a recording outside the span discards the old marks and opens a new span holding
  // only this recording.
  if (FileIndex(m_span, path) < 0) {
    DropMarks();
    std::string error;
    if (!m_span.Open({path}, &error))
      return Notify(QStringLiteral("Cannot mark the clip: ") + QString::fromStdString(error));
  }
  (start ? m_clipStart : m_clipEnd) = m_span.Files()[size_t(FileIndex(m_span, path))].offset + at;
  // A mark on the wrong side of the other one moves that one out of the way.
  if (!std::isnan(m_clipStart) && !std::isnan(m_clipEnd) && m_clipStart >= m_clipEnd)
    (start ? m_clipEnd : m_clipStart) = NAN;
  ShowMarks(path);
  Notify(QString(start ? "Clip start " : "Clip end ") + QString::fromStdString(PositionText(at, ':')));
}

// For example, with file offsets 0, 60 and 120, start 30 and end 100, this yields the first two
// files and from 30 to 100. The times are counted from the first covered file's offset.
bool EvidenceTools::MarkedSpan(RecordingSpan* span, double* from, double* to, QString* error) const
{
  if (std::isnan(m_clipStart) || std::isnan(m_clipEnd)) {
    *error = QStringLiteral("Set the clip's start ([) and end (]) first");
    return false;
  }
  // Only the recordings the marks cover, so that the exports name no other source.
  const auto& files = m_span.Files();
  // The covered files begin with the file that holds the start, and more are added while the next
  // file begins before the end.
  const int first = m_span.At(m_clipStart).file;
  int last = first;
  while (last + 1 < int(files.size()) && files[size_t(last) + 1].offset < m_clipEnd)
    ++last;
  std::vector<std::string> paths;
  for (int i = first; i <= last; ++i)
    paths.push_back(files[size_t(i)].path);
  std::string reason;
  if (!span->Open(paths, &reason)) {
    *error = QString::fromStdString(reason);
    return false;
  }
  *from = m_clipStart - files[size_t(first)].offset;
  *to = m_clipEnd - files[size_t(first)].offset;
  return true;
}

void EvidenceTools::RunWithProgress(const QString& title, const QString& label, bool cancellable,
                                    const std::function<void(const std::function<bool(double)>&)>& work)
{
  // A cancellable dialog counts thousandths from 0 to 1000; otherwise a range of 0..0 shows only a
  // busy indicator.
  QProgressDialog progress(label, QStringLiteral("Cancel"), 0, cancellable ? 1000 : 0, m_window);
  progress.setWindowTitle(title);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  if (!cancellable)
    progress.setCancelButton(nullptr);
  // These locals are shared with the worker thread, which stays alive until join below, so their
  // lifetime covers it.
  std::atomic<int> done{0};
  std::atomic<bool> cancel{false}, finished{false};
  std::thread worker([&] {
    work([&](double fraction) {
      done = static_cast<int>(fraction * 1000);
      return !cancel.load();
    });
    finished = true;
  });
  // The dialog's own event loop keeps the window alive while the work runs.
  QTimer poll;
  // Progress is capped at 999 so that reaching the maximum does not reset the dialog; only the end
  // of the work resets it.
  connect(&poll, &QTimer::timeout, &progress, [&] {
    if (cancellable)
      progress.setValue(std::min(done.load(), 999));
    if (finished)
      progress.reset();
  });
  // Cancel is ignored for work that cannot be cancelled; the loop below simply shows the dialog
  // again.
  connect(&progress, &QProgressDialog::canceled, &progress, [&] { cancel = cancellable; });
  poll.start(50);
  // Work that cannot be cancelled keeps its dialog up (Escape closes it) until it ends.
  do
    progress.exec();
  while (!cancellable && !finished);
  // Set when the dialog closed before the work ended, so the worker's next progress call returns
  // false and join does not wait for the full export.
  cancel = !finished;
  worker.join();
}

QString EvidenceTools::AskMp4Target(const QString& title, const std::vector<std::string>& inputs, double from,
                                    const char* tail)
{
  // Suggested name in the home folder: first input's base name, "_", the start position with '-',
  // the tail, and ".mp4".
  const QString suggested = QDir::home().filePath(
      QString::fromStdString(RecordingBaseName(inputs.front()) + "_" + PositionText(from, '-') + tail + ".mp4"));
  QString out = QFileDialog::getSaveFileName(m_window, title, suggested, QStringLiteral("MP4 video (*.mp4)"));
  if (out.isEmpty())
    return {};
  // Whether the user typed an extension is passed to ConfirmExportTarget, together with the inputs
  // it compares the target against.
  const bool named = !QFileInfo(out).suffix().isEmpty();
  if (!named)
    out += QStringLiteral(".mp4");
  return ConfirmExportTarget(m_window, out, named, inputs) ? out : QString();
}

void EvidenceTools::ExportMarkedClip()
{
  RecordingSpan span;
  double from = 0, to = 0;
  QString error;
  if (!MarkedSpan(&span, &from, &to, &error))
    return Notify(error);
  std::vector<std::string> inputs;
  for (const SpanFile& file : span.Files())
    inputs.push_back(file.path);
  const QString out = AskMp4Target(QStringLiteral("Export clip"), inputs, from, "_clip");
  if (out.isEmpty())
    return;

  ClipResult result;
  RunWithProgress(QStringLiteral("Export clip"), QStringLiteral("Exporting ") + QFileInfo(out).fileName(), true,
                  [&, target = QFile::encodeName(out).toStdString()](const std::function<bool(double)>& progress) {
                    result = ::ExportClip(span, target, from, to, progress);
                  });
  if (result.ok)
    Notify(QStringLiteral("Saved ") + QFileInfo(out).fileName());
  else if (result.cancelled)
    Notify(QStringLiteral("Clip export cancelled"));
  else
    Notify(QStringLiteral("Clip export failed: ") + QString::fromStdString(result.error));
}

void EvidenceTools::ExportMarkedVideo()
{
  EvidenceVideoRequest request;
  {
    RecordingSpan span;
    QString error;
    if (!MarkedSpan(&span, &request.from, &request.to, &error))
      return Notify(error);
    for (const SpanFile& file : span.Files())
      request.recordings.push_back(file.path);
  }
  const QString out = AskMp4Target(QStringLiteral("Export evidence video"), request.recordings, request.from, "_evidence");
  if (out.isEmpty())
    return;

  EvidenceVideoResult result;
  RunWithProgress(QStringLiteral("Export evidence video"), QStringLiteral("Rendering ") + QFileInfo(out).fileName(),
                  true,
                  [&, target = QFile::encodeName(out).toStdString()](const std::function<bool(double)>& progress) {
                    result = ::ExportEvidenceVideo(request, target, progress);
                  });
  if (result.ok)
    Notify(QStringLiteral("Saved ") + QFileInfo(out).fileName());
  else if (result.cancelled)
    Notify(QStringLiteral("Evidence video cancelled"));
  else
    Notify(QStringLiteral("Evidence video failed: ") + QString::fromStdString(result.error));
}

void EvidenceTools::ExportMarkedFolder()
{
  RecordingSpan span;
  double from = 0, to = 0;
  QString error;
  if (!MarkedSpan(&span, &from, &to, &error))
    return Notify(error);
  const QString suggested = QDir::home().filePath(QString::fromStdString(
      RecordingBaseName(span.Files().front().path) + "_" + PositionText(from, '-') + "_evidence"));
  // Overwrite confirmation is turned off because any existing path is refused just below.
  const QString folder = QFileDialog::getSaveFileName(m_window, QStringLiteral("Export evidence folder"), suggested,
                                                      QString(), nullptr, QFileDialog::DontConfirmOverwrite);
  if (folder.isEmpty())
    return;
  // A new folder only: the export writes nothing over what is there.
  if (QFileInfo::exists(folder))
    return Notify(QStringLiteral("Evidence folder not made: ") + folder + QStringLiteral(" already exists"));

  EvidenceResult result;
  // Runs without cancel, so the progress callback is ignored; the producer name and version are
  // recorded with the export.
  RunWithProgress(QStringLiteral("Export evidence folder"),
                  QStringLiteral("Making ") + QFileInfo(folder).fileName(), false,
                  [&, target = QFile::encodeName(folder).toStdString()](const std::function<bool(double)>&) {
                    result = ::ExportEvidence(span, from, to, target, "tavro-viewer", ProgramVersion().toStdString());
                  });
  if (result.ok)
    Notify(QStringLiteral("Evidence folder saved to ") + folder);
  else
    Notify(QStringLiteral("Evidence folder failed: ") + QString::fromStdString(result.error));
}
