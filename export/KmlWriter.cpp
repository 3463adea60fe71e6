/*
 * Builds one KML document as a string from recording segments, each becoming a Folder. Inside a
 * folder come a route Placemark built from the points with a GPS fix, then one Placemark per
 * event. When the segment has a start time, the route is a gx:Track: three passes over the same
 * filtered point list write the times, the coordinates and the speeds, so the three lists stay
 * aligned. Without a start time, the route is a LineString and events get no TimeStamp. Each event
 * is placed at the last filtered point at or before its tick.
 */
#include "KmlWriter.h"

#include "GpxWriter.h"
#include "RecordingClock.h"
#include "Utf8Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

bool Placed(const TrackPoint& p) { return p.fix && PossiblePlace(p.latitude, p.longitude); }

// KML order is longitude, latitude, altitude, with the altitude fixed at 0. For example, latitude
// 48.1 and longitude 11.5 with separator ',' give "11.5000000,48.1000000,0".
std::string Coordinates(const TrackPoint& p, char separator)
{
  char text[64];
  std::snprintf(text, sizeof text, "%.7f%c%.7f%c0", p.longitude, separator, p.latitude, separator);
  return text;
}

}  // namespace

std::string KmlDocument(const std::vector<KmlSegment>& segments)
{
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n"
      "<Document>\n"
      "  <name>TAVRO Viewer</name>\n"
      "  <Style id=\"route\"><LineStyle><color>ff0000ff</color><width>4</width></LineStyle></Style>\n"
      "  <Style id=\"event\"><IconStyle><color>ff0000ff</color><scale>1.1</scale></IconStyle></Style>\n"
      "  <Schema id=\"motion\"><gx:SimpleArrayField name=\"speed_kmh\" type=\"float\">"
      "<displayName>Speed (km/h)</displayName></gx:SimpleArrayField></Schema>\n";
  char line[160];
  for (const KmlSegment& segment : segments) {
    // The name is passed through XmlText once and reused in folder names, descriptions and
    // ExtendedData.
    const std::string name = XmlText(segment.name);
    out += "  <Folder>\n    <name>" + name + "</name>\n";
    // These are pointers into segment.points, so they stay valid only while the segment is
    // unchanged. As a subsequence of points in tick order, the list stays sorted by tick, which
    // the upper_bound below relies on.
    std::vector<const TrackPoint*> placed;
    for (const TrackPoint& p : segment.points)
      if (Placed(p))
        placed.push_back(&p);
    // A segment with no placed point gets no route Placemark, but its folder and events are still
    // written.
    if (!placed.empty()) {
      out += "    <Placemark>\n      <name>" + name + " route</name>\n      <styleUrl>#route</styleUrl>\n";
      if (segment.start_utc) {
        out += "      <gx:Track>\n";
        for (const TrackPoint* p : placed)
          out += "        <when>" + FormatUtcTime(*segment.start_utc, p->tick) + "</when>\n";
        for (const TrackPoint* p : placed)
          out += "        <gx:coord>" + Coordinates(*p, ' ') + "</gx:coord>\n";
        out += "        <ExtendedData><SchemaData schemaUrl=\"#motion\"><gx:SimpleArrayData name=\"speed_kmh\">\n";
        // gx:SimpleArrayData needs one value per coord. An unknown speed writes an empty gx:value
        // instead of skipping it, so the speeds stay aligned with the points.
        for (const TrackPoint* p : placed) {
          if (SpeedKnown(*p))
            std::snprintf(line, sizeof line, "          <gx:value>%.1f</gx:value>\n",
                          SpeedMetresPerSecond(p->speed, p->speedUnit) * 3.6);
          else
            std::snprintf(line, sizeof line, "          <gx:value/>\n");
          out += line;
        }
        out += "        </gx:SimpleArrayData></SchemaData></ExtendedData>\n      </gx:Track>\n";
      } else {
        out += "      <LineString><tessellate>1</tessellate><coordinates>\n";
        for (const TrackPoint* p : placed)
          out += "        " + Coordinates(*p, ',') + "\n";
        out += "      </coordinates></LineString>\n";
      }
      out += "    </Placemark>\n";
    }
    for (const TrackEvent& e : segment.events) {
      const char* kind = EventKindName(e.kind);
      char at[32];
      // Ticks are tenths of a second, so tick 123 prints as "12.3 s".
      std::snprintf(at, sizeof at, "%d.%d s", e.tick / 10, e.tick % 10);
      out += "    <Placemark>\n      <name>" + std::string(kind) + "</name>\n";
      out += "      <description>" + std::string(kind) + " at " + at + " in " + name + "</description>\n";
      if (segment.start_utc)
        out += "      <TimeStamp><when>" + FormatUtcTime(*segment.start_utc, e.tick) + "</when></TimeStamp>\n";
      out += "      <styleUrl>#event</styleUrl>\n";
      out += "      <ExtendedData><Data name=\"kind\"><value>" + std::string(kind) +
             "</value></Data><Data name=\"recording\"><value>" + name + "</value></Data><Data name=\"position_s\"><value>" +
             std::to_string(e.tick / 10) + "." + std::to_string(e.tick % 10) + "</value></Data></ExtendedData>\n";
      // Where the event happened: the last placed point at or before it.
      const auto after = std::upper_bound(placed.begin(), placed.end(), e.tick,
                                          [](std::int32_t tick, const TrackPoint* p) { return tick < p->tick; });
      // after is the first point with a later tick. For ticks 10, 20, 30 and an event at 25, it
      // points at 30 and the placemark uses 20. An event before every point (after at begin) gets
      // no Point element.
      if (after != placed.begin())
        out += "      <Point><coordinates>" + Coordinates(**std::prev(after), ',') + "</coordinates></Point>\n";
      out += "    </Placemark>\n";
    }
    out += "  </Folder>\n";
  }
  out += "</Document>\n</kml>\n";
  return out;
}
