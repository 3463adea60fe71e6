// The telemetry scan as the demuxer alone does it: every packet of the text stream through
// av_read_frame, every other stream discarded, the file read as the file protocol reads it
// (32 KiB at a time). What tests hold ScanRecording's reads by the index against, and the
// benchmark's baseline.
#pragma once

#include "TelemetryScan.h"

#include <string>

// Scans `path` into `scan` (emptied first) with the same results as ScanRecording, minimumBytes
// left 0.
ScanResult ScanThroughDemuxer(const std::string& path, RecordingScan& scan);
