/*
 * Runs the save dialog for a telemetry export, settles the output type and file name, checks the
 * target, and writes the file through ExportTelemetry under a busy cursor. The chosen filter sets
 * the default type, and an explicit ".csv", ".kml" or ".gpx" in the typed name overrides it. A
 * name with no suffix gets the type's extension appended. The result is empty on cancel or
 * refusal, and otherwise an error line or a "Saved" line.
 */
#include "ExportGpsTrack.h"

#include "RecordingClock.h"
#include "ExportTarget.h"
#include "TelemetryExport.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

QString ExportGpsTrack(QWidget* parent, const std::vector<std::string>& recordings)
{
  // With nothing to export it returns empty, as a cancel would, and shows no dialog.
  if (recordings.empty())
    return {};
  const QString gpx = QStringLiteral("GPS track (*.gpx)");
  const QString kml = QStringLiteral("KML (*.kml)");
  const QString csv = QStringLiteral("Telemetry table (*.csv)");
  QString filter = gpx;
  const QString suggested =
      QDir::home().filePath(QString::fromStdString(RecordingBaseName(recordings.front())) + QStringLiteral(".gpx"));
  QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Export GPS track"), suggested,
                                              gpx + QStringLiteral(";;") + kml + QStringLiteral(";;") + csv, &filter);
  if (path.isEmpty())
    return {};
  // The type chosen, unless the name says another.
  TelemetryFormat format = filter == csv ? TelemetryFormat::Csv : filter == kml ? TelemetryFormat::Kml : TelemetryFormat::Gpx;
  // Example: with the KML filter, "trip.csv" is written as CSV. "trip.txt" keeps KML and keeps its
  // own name, because it already has a suffix.
  if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
    format = TelemetryFormat::Csv;
  else if (path.endsWith(QStringLiteral(".kml"), Qt::CaseInsensitive))
    format = TelemetryFormat::Kml;
  else if (path.endsWith(QStringLiteral(".gpx"), Qt::CaseInsensitive))
    format = TelemetryFormat::Gpx;
  const QString extension = format == TelemetryFormat::Csv   ? QStringLiteral(".csv")
                            : format == TelemetryFormat::Kml ? QStringLiteral(".kml")
                                                             : QStringLiteral(".gpx");
  // `named` tells ConfirmExportTarget whether the dialog saw this exact name. After an extension
  // is appended, an existing file has not been asked about yet.
  const bool named = !QFileInfo(path).suffix().isEmpty();
  if (!named)
    path += extension;
  // A refusal returns empty, because the confirmation has already shown its own box.
  if (!ConfirmExportTarget(parent, path, named, recordings))
    return {};
  std::string error;
  std::vector<std::string> notes;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = ExportTelemetry(format,
                                  QFile::encodeName(path).toStdString(), recordings, &error, &notes);
  QApplication::restoreOverrideCursor();
  if (!ok)
    return QStringLiteral("Export failed: ") + QString::fromStdString(error);
  QString saved = QStringLiteral("Saved ") + QFileInfo(path).fileName();
  // What was left out, so that a short track is not taken for the whole drive.
  if (!notes.empty())
    saved += QStringLiteral("; ") + QString::fromStdString(notes.front()) +
             (notes.size() > 1 ? QStringLiteral(" (and %1 more)").arg(notes.size() - 1) : QString());
  return saved;
}
