// A rendered evidence video: one H.264 picture that any player shows, made of the front
// camera at its own size, the second camera in a corner of it (picture in picture) or beside
// it, and a caption band below them that says, every tenth of a second, the local date and
// time with the UTC offset, the speed in the recording's unit, the GPS position or "no fix"
// and the recording's name. The sound is copied as recorded (AAC), and the telemetry texts
// go into a subtitle track (3GPP timed text) timed from the video's start. Several recordings
// that follow one another make one timeline (RecordingSpan). Written under a temporary name beside the output
// and renamed when complete.
#pragma once

#include "ClipExport.h"
#include "TelemetryScan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class EvidenceLayout { PictureInPicture, SideBySide };

struct EvidenceRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where each part lies in the rendered picture.
struct EvidenceGeometry {
  int width = 0, height = 0;
  EvidenceRect front;
  EvidenceRect rear;  // empty without a second camera
  EvidenceRect band;  // the caption
};

// Picture in picture: the second camera scaled to about a third of the front's width, in its top
// right corner (the sky, usually, rather than the road). Side by side: the second camera at
// its own size right of the front, top-aligned. The band spans the whole width below.
EvidenceGeometry EvidenceGeometryOf(EvidenceLayout layout, int front_width, int front_height, int rear_width,
                                    int rear_height);

// The caption of one tenth of a recording: `tick` tenths after its start, `start_utc` when its
// name gives its start, `point` the telemetry of that tenth (null when there is none).
std::string EvidenceCaption(std::optional<std::int64_t> start_utc, std::int32_t tick, const TrackPoint* point,
                            const std::string& name);

// How the picture is coded with libx264. Only the fastest preset leaves room on two cores for a
// 1920x1080 + 1280x720 recording (about 1.2 CPU seconds per second of video, superfast 1.9); at
// CRF 23 a crop of the picture keeps the source's detail as well as veryfast at CRF 20 does, in
// a larger file (tavro-evidence-bench).
struct EvidenceEncoding {
  std::string preset = "ultrafast";
  int crf = 23;
};

struct EvidenceVideoRequest {
  std::vector<std::string> recordings;  // following one another, in time order (RecordingSpan checks it)
  double from = 0.0;                    // seconds from the first recording's start
  double to = 0.0;
  EvidenceLayout layout = EvidenceLayout::PictureInPicture;
  EvidenceEncoding encoding;
};

struct EvidenceVideoResult {
  bool ok = false;
  bool cancelled = false;
  std::string error;               // why it failed, naming the file at fault
  std::vector<std::string> notes;  // what the video leaves out (sound that is not AAC, say)
};

// `progress` gets the fraction done; returning false cancels, leaving nothing behind.
EvidenceVideoResult ExportEvidenceVideo(const EvidenceVideoRequest& request, const std::string& out_path,
                                        const ClipProgress& progress = {});
