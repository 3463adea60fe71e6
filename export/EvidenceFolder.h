// An evidence folder: everything about a span of recordings that a third party needs, in a new
// folder, with a manifest that lets anyone check later that nothing in it (nor the source
// recordings) changed.
//
//   clip.mp4               the span by stream copy, every stream as recorded
//   video.mp4              the span rendered as one picture with its caption (EvidenceVideo)
//   snapshot_front.png     each camera's picture at the start mark (snapshot_rear.png)
//   track.gpx, track.kml   the GPS track of the span; the KML also its events
//   telemetry.csv          every telemetry text of the span
//   report.html            the same as the manifest for a person: snapshots, figures, events;
//                          plain HTML that opens offline in any browser, without scripts
//   manifest.json          the sources (card label and UUID where known, path on the card,
//                          size, modification time, SHA-256, start time local and UTC), every
//                          file above (size, SHA-256), the span, the program and its version,
//                          the computer's time zone and when the folder was made
//
// The folder is written under a temporary name beside it and renamed when complete. The
// sources are hashed in one sequential pass each before the exports read them, so that the
// exports' reads find them in the system's cache: the card is read once.
#pragma once

#include <string>
#include <vector>

class RecordingSpan;

struct EvidenceResult {
  bool ok = false;
  std::string error;               // why nothing was written, naming the file at fault
  std::vector<std::string> notes;  // what the telemetry exports left out
};

// `program` and `version` name the program in the manifest ("tavro-export", "1.4.0").
// `folder` must not exist; its parent must.
EvidenceResult ExportEvidence(const RecordingSpan& span, double from_seconds, double to_seconds,
                              const std::string& folder, const std::string& program, const std::string& version);

struct VerifyResult {
  bool readable = false;              // the manifest was found and read
  std::string error;                  // why it was not
  std::vector<std::string> problems;  // one line per file that differs, is missing or is not listed
  std::vector<std::string> notes;     // sources not reachable at their paths, so not checked
  int checked = 0;                    // files hashed, sources included
};

// Hashes every file the manifest of `folder` lists, and every source recording reachable at the
// path it names, against the manifest.
VerifyResult VerifyEvidence(const std::string& folder);
