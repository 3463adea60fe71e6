// Which card (or folder) an index belongs to. A card is known by its filesystem's volume label
// and UUID, wherever it is mounted, so that the same card inserted again finds its index; a
// folder on a filesystem that gives neither is known by its real path.
#pragma once

#include "MountTable.h"

#include <string>

// "label=VRAN-3 uuid=1234-ABCD folder=/" for the root of a labelled card (folder: where `root`
// lies on that filesystem), "path=/real/path" where the filesystem has no label or UUID.
std::string CardKeyOf(const std::string& root, const MountTable& mounts = MountTable());
