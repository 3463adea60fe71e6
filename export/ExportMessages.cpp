/*
 * Turns an FFmpeg error code and a time in seconds into the short texts that export messages show.
 */
#include "ExportMessages.h"

#include <cstdio>

extern "C" {
#include <libavutil/error.h>
}

std::string AvError(int code)
{
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string Tenths(double seconds)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}
