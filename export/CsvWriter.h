// CSV of recordings' telemetry: a header row naming the fields, then one row per tenth that
// has a readable text, every field of both telemetry forms (the other form's columns stay
// empty), with or without a GPS fix. Recordings follow each other in the given order.
// Whatever a card holds, the file stays valid UTF-8 and safe to open in a spreadsheet: text
// that starts like a formula is written with a leading apostrophe, the fields of a damaged
// group and numbers that are not finite are empty cells.
#pragma once

#include "TelemetryScan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CsvRecording {
  std::string name;                       // first column of its rows
  std::optional<std::int64_t> start_utc;  // when the recording began; without it the time column is empty
  std::vector<TelemetryText> texts;
};

// `unreadable` (may be null) gets, per recording, the tenths left out because their text
// could not be read.
std::string CsvDocument(const std::vector<CsvRecording>& recordings, std::vector<int>* unreadable = nullptr);

// The header row's field names, in column order.
std::vector<std::string> CsvFieldNames();

// A text cell: valid UTF-8, quoted when it holds a separator, quote or line break, and kept
// from being read as a formula by spreadsheets (a leading apostrophe) when it starts like one
// without being a number.
std::string CsvTextCell(const std::string& raw);
