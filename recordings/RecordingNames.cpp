/*
 * Sorts recording file names into kinds by the text after their last underscore, and names the
 * folders each kind uses in the two card layouts. KindOfSuffix is the one suffix-to-kind table:
 * IsRecordingSuffix accepts exactly what it maps, and the two card filters each keep a part of it.
 * CardLayoutOf finds a card's layout by probing for the folders that KindFolder names.
 */
#include "RecordingNames.h"

#include <filesystem>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, 5> kDriverEventSuffixes = {"DRO.mp4", "DIS.mp4", "PHO.mp4", "SMO.mp4",
                                                                  "YAW.mp4"};

}  // namespace

std::string_view RecordingSuffix(std::string_view name)
{
  const size_t underscore = name.rfind('_');
  // Example: "REC_01_EVT.mp4" gives "EVT.mp4". A name ending in "_" gives an empty suffix, which
  // no check here accepts.
  return underscore == std::string_view::npos ? name : name.substr(underscore + 1);
}

bool IsDriverEventSuffix(std::string_view suffix)
{
  return std::find(kDriverEventSuffixes.begin(), kDriverEventSuffixes.end(), suffix) != kDriverEventSuffixes.end();
}

std::optional<RecordingKind> KindOfSuffix(std::string_view suffix)
{
  if (suffix == "N.mp4" || suffix == "N.avi" || suffix == "NOR.mp4")
    return Normal;
  if (suffix == "E.mp4" || suffix == "E.avi" || suffix == "EVT.mp4")
    return Event;
  // Driver events count as Manual, so on a driver-monitoring card they fall under the kind whose
  // folder is "DSM".
  if (suffix == "U.mp4" || suffix == "U.avi" || IsDriverEventSuffix(suffix))
    return Manual;
  return std::nullopt;
}

bool IsVranCardSuffix(std::string_view suffix)
{
  return suffix == "N.mp4" || suffix == "E.mp4" || suffix == "U.mp4";
}

bool IsKotrCardSuffix(std::string_view suffix)
{
  return suffix == "NOR.mp4" || suffix == "EVT.mp4" || IsDriverEventSuffix(suffix);
}

bool IsRecordingSuffix(std::string_view suffix) { return KindOfSuffix(suffix).has_value(); }

const char* KindFolder(DeviceModel model, RecordingKind kind)
{
  static constexpr const char* kVran[] = {"ory_rec", "evt_rec", "usr_rec"};
  static constexpr const char* kKotr[] = {"NOR", "EVT", "DSM"};
  // `kind` indexes three-entry arrays, so only the values 0 to 2 are valid. VRAN2X gets the same
  // names as VRAN3.
  return model == KOTR4 ? kKotr[kind] : kVran[kind];
}

std::optional<DeviceModel> CardLayoutOf(const std::string& folder, DeviceModel current)
{
  auto has_kind_folders = [&folder](DeviceModel layout) {
    for (RecordingKind kind : {Normal, Event, Manual}) {
      std::error_code error;
      // With the error_code overload, a folder that is missing or cannot be read counts as absent
      // instead of throwing.
      if (std::filesystem::is_directory(std::filesystem::path(folder) / KindFolder(layout, kind), error))
        return true;
    }
    return false;
  };
  if (has_kind_folders(VRAN3))
    return current == VRAN2X ? VRAN2X : VRAN3;
  if (has_kind_folders(KOTR4))
    return KOTR4;
  return std::nullopt;
}
