/*
 * Builds the GPX text in one pass over the segments in the given order. Each segment becomes a
 * comment holding its name plus one trkseg, and each point with a fix at a possible place becomes
 * a trkpt, with a time when the segment's start is known and a speed when it is known. Skipped
 * points are counted by reason and stored in the segment's left_out entry once that segment is
 * done.
 */
#include "GpxWriter.h"

#include "RecordingClock.h"
#include "Utf8Text.h"

#include <cmath>
#include <cstdio>

namespace {

// Comments may not hold "--" nor end with "-"; names are plain file names, but a folder may be
// anything, and a name need not be UTF-8.
std::string CommentText(const std::string& name)
{
  std::string text = Utf8Text(name);
  // Each "--" becomes "- ", so "----" turns into "- - "; the search resumes at i, where "- " now
  // stands and cannot match.
  for (std::size_t i = text.find("--"); i != std::string::npos; i = text.find("--", i))
    text.replace(i, 2, "- ");
  // A trailing dash gets a space so the closing "-->" never follows a dash.
  if (!text.empty() && text.back() == '-')
    text += ' ';
  return text;
}

}  // namespace

bool PossiblePlace(double latitude, double longitude)
{
  return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90.0 &&
         std::fabs(longitude) <= 180.0;
}

double SpeedMetresPerSecond(std::int32_t speed, std::int32_t unit)
{
  // Unit 0 is km/h, divided by 3.6, so 36 gives 10 m/s; any other unit is taken as mph at 0.44704
  // m/s each.
  return unit == 0 ? speed / 3.6 : speed * 0.44704;
}

std::string GpxDocument(const std::vector<GpxSegment>& segments, std::vector<GpxLeftOut>* left_out)
{
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"TAVRO Viewer\" xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
      "     xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\">\n"
      "  <trk>\n";
  if (left_out)
    left_out->assign(segments.size(), GpxLeftOut{});
  char line[256];
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const GpxSegment& segment = segments[i];
    GpxLeftOut skipped;
    out += "    <!-- " + CommentText(segment.name) + " -->\n    <trkseg>\n";
    for (const TrackPoint& p : segment.track.points) {
      if (!p.fix) {
        ++skipped.no_fix;
        continue;
      }
      if (!PossiblePlace(p.latitude, p.longitude)) {
        ++skipped.impossible_place;
        continue;
      }
      std::snprintf(line, sizeof line, "      <trkpt lat=\"%.7f\" lon=\"%.7f\">", p.latitude, p.longitude);
      out += line;
      if (segment.start_utc)
        out += "<time>" + FormatUtcTime(*segment.start_utc, p.tick) + "</time>";
      if (SpeedKnown(p)) {
        std::snprintf(line, sizeof line,
                      "<extensions><gpxtpx:TrackPointExtension><gpxtpx:speed>%.2f</gpxtpx:speed>"
                      "</gpxtpx:TrackPointExtension></extensions>",
                      SpeedMetresPerSecond(p.speed, p.speedUnit));
        out += line;
      }
      out += "</trkpt>\n";
    }
    out += "    </trkseg>\n";
    if (left_out)
      (*left_out)[i] = skipped;
  }
  out += "  </trk>\n</gpx>\n";
  return out;
}
