// The viewer's last word before an export writes: a recording being exported is refused as the
// output, and an existing file is replaced only after the user said yes (also when the
// extension was added after the save dialog, which asked about another name).
#include "ExportTarget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Answers the next message box with `button` and keeps its text.
struct BoxAnswer {
  QMessageBox::StandardButton button;
  QString text;
  bool shown = false;
  void Arm()
  {
    QTimer::singleShot(0, [this] { Answer(); });
  }
  void Answer()
  {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      QTimer::singleShot(20, [this] { Answer(); });
      return;
    }
    shown = true;
    text = box->text();
    box->button(button) ? box->button(button)->click() : box->reject();
  }
};

TEST(ExportTarget, RefusesAnInputAndAsksBeforeReplacing)
{
  QTemporaryDir dir;
  const QString recording = dir.filePath(QStringLiteral("20261210_100001_N.mp4"));
  const QString existing = dir.filePath(QStringLiteral("clip.mp4"));
  std::ofstream(recording.toStdString()) << "video";
  std::ofstream(existing.toStdString()) << "old clip";
  QFile::link(recording, dir.filePath(QStringLiteral("link.mp4")));
  const std::vector<std::string> inputs = {recording.toStdString()};

  for (const QString& input : {recording, dir.filePath(QStringLiteral("link.mp4"))}) {
    BoxAnswer ok{QMessageBox::Ok};
    ok.Arm();
    EXPECT_FALSE(ConfirmExportTarget(nullptr, input, true, inputs));
    EXPECT_TRUE(ok.shown);
    EXPECT_TRUE(ok.text.contains(QStringLiteral("is a recording being exported")));
  }

  BoxAnswer no{QMessageBox::No};
  no.Arm();
  EXPECT_FALSE(ConfirmExportTarget(nullptr, existing, false, inputs));
  EXPECT_TRUE(no.text.contains(QStringLiteral("clip.mp4 already exists")));
  BoxAnswer yes{QMessageBox::Yes};
  yes.Arm();
  EXPECT_TRUE(ConfirmExportTarget(nullptr, existing, false, inputs));
  EXPECT_TRUE(yes.shown);

  // Nothing to ask: the dialog asked already, or there is no file.
  EXPECT_TRUE(ConfirmExportTarget(nullptr, existing, true, inputs));
  EXPECT_TRUE(ConfirmExportTarget(nullptr, dir.filePath(QStringLiteral("new.mp4")), false, inputs));
  QApplication::processEvents();
}

}  // namespace
