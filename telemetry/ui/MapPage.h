#pragma once
// Which map page the rear pane shows, and where the map pages lie: in html/ beside the
// executable, or in the installed data folder.

#include <QString>

#include <cstdint>

// "html/baidumap.html" for a Chinese (PRC) interface (2052), "html/openstreetmap.html" for
// every other language.
const char* MapPageName(std::uint16_t language);

// The page's absolute path: the running executable's folder followed by MapPageName, or for an
// installed viewer without pages beside it, <prefix>/share/tavro-viewer followed by MapPageName.
QString MapPageLocation(std::uint16_t language);

// The absolute path of the page `page` ("html/overviewmap.html"), found as above.
QString PageLocation(const QString& page);
