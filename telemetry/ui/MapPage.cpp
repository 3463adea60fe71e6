/*
 * Picks the map page for an interface language (2052 gets the Baidu page, every other language the
 * OpenStreetMap one) and turns a page name into a file path.
 */
#include "MapPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

constexpr std::uint16_t kChinesePrc = 2052;

}  // namespace

const char* MapPageName(std::uint16_t language) {
  return language == kChinesePrc ? "html/baidumap.html" : "html/openstreetmap.html";
}

QString MapPageLocation(std::uint16_t language) { return PageLocation(QString::fromLatin1(MapPageName(language))); }

QString PageLocation(const QString& page) {
  const QString dir = QCoreApplication::applicationDirPath();
  const QString beside = dir + u'/' + page;
  if (QFileInfo::exists(beside)) return beside;
  // An installed viewer: <prefix>/bin/tavro-viewer finds its pages in <prefix>/share/tavro-viewer.
  const QString installed = QDir::cleanPath(dir + QStringLiteral("/../share/tavro-viewer/") + page);
  // When neither file exists, the path beside the executable is still returned, so callers always
  // get a path, never an empty string.
  return QFileInfo::exists(installed) ? installed : beside;
}
