#pragma once
// Pieces of the exports' messages.

#include <string>

// FFmpeg's text for an error code.
std::string AvError(int code);
// Seconds to a tenth ("12.5"), as the messages give times.
std::string Tenths(double seconds);
