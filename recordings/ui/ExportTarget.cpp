/*
 * Guards an export's output path. It rejects a path that names one of the inputs, then asks before
 * replacing an existing file unless the save dialog already asked.
 */
#include "ExportTarget.h"

#include "TemporaryOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

bool ConfirmExportTarget(QWidget* parent, const QString& path, bool asked, const std::vector<std::string>& inputs)
{
  const QString name = QFileInfo(path).fileName();
  // This runs before the `asked` shortcut, so an overwrite the dialog allowed still cannot land on
  // an input.
  if (!OutputNamesInput(QFile::encodeName(path).toStdString(), inputs).empty()) {
    QMessageBox::warning(parent, QStringLiteral("Export"),
                         name + QStringLiteral(" is a recording being exported. Choose another file name."));
    return false;
  }
  if (asked || !QFileInfo::exists(path))
    return true;
  return QMessageBox::question(parent, QStringLiteral("Export"),
                               name + QStringLiteral(" already exists.\nDo you want to replace it?")) ==
         QMessageBox::Yes;
}
