// SHA-256 of whole files, by libavutil's implementation, read in large sequential blocks.
#pragma once

#include <string>

// The digest of the file at `path` as 64 lowercase hex digits; false with the reason in *error.
bool FileSha256(const std::string& path, std::string& hex, std::string* error);
