// The last word before an export writes its file: never over one of its inputs, and over an
// existing file only when the user agreed.
#pragma once

#include <QString>

#include <string>
#include <vector>

class QWidget;

// Whether the export may write `path`. One of `inputs` is refused with a box that says so. An
// existing file needs the user's yes: asked here unless `asked` (the save dialog already asked
// about this very name; it did not when an extension was added to the name afterwards).
bool ConfirmExportTarget(QWidget* parent, const QString& path, bool asked, const std::vector<std::string>& inputs);
