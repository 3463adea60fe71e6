// The recordings of a card root or of a folder, from the folder listing alone (names and
// stats; no recording is opened). A card root (one holding a card's kind folders) is listed
// as the card: the kind folders of its layout, with that layout's names; any other folder by
// the recordings directly in it, of every kind. Hidden files are left out.
#pragma once

#include "RecordingFile.h"

#include <string>
#include <vector>

// The recordings under `root`, by relative path; false with the reason in *error when `root`
// cannot be listed (a kind folder that is missing is only empty).
bool ListRecordings(const std::string& root, std::vector<RecordingFile>& files, std::string* error);
