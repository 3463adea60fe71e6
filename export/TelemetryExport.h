// Writes the telemetry of recordings, in the given order, to a GPX, KML or CSV file. Every
// recording must open and carry a telemetry track; otherwise nothing is written.
#pragma once

#include "TelemetryScan.h"

#include <atomic>
#include <string>
#include <vector>

class RecordingSpan;

enum class TelemetryFormat { Gpx, Kml, Csv };

// False with the reason in *error (naming the file at fault); `cancel` (may be null) stops it.
// The output may not be one of the recordings. `notes` (may be null) gets a line for each
// recording that lost tenths (a file cut short or damaged, unreadable texts, and for GPX the
// tenths without a usable position) and for each start time the local zone reads ambiguously.
bool ExportTelemetry(TelemetryFormat format, const std::string& out_path, const std::vector<std::string>& recordings,
                     std::string* error, std::vector<std::string>* notes = nullptr,
                     const std::atomic<bool>* cancel = nullptr);

// The same of the stretch [from, to) of a span's timeline: of each recording, the tenths it
// covers (and for KML the events starting in them).
bool ExportTelemetry(TelemetryFormat format, const std::string& out_path, const RecordingSpan& span,
                     double from_seconds, double to_seconds, std::string* error,
                     std::vector<std::string>* notes = nullptr);

// The reason a scan gave for a recording, for messages ("cannot be opened as a recording").
std::string ScanFailureText(const std::string& path, ScanResult result);
