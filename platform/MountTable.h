#pragma once

#include <optional>
#include <string>
#include <vector>

// One line of the kernel's mount table.
struct MountEntry {
  int mount_id = 0;
  std::string mount_point;  // unescaped: "\040" is a space again
  std::string source;       // the mounted device (or a pseudo name such as "proc")
  std::string fstype;
};

// Where a path lies: the filesystem mounted there, its label and UUID (empty when it gives
// none), and the path's place below the mount point ("/" for the mount point itself).
struct MountPlace {
  std::string label;
  std::string uuid;
  std::string folder;
};

// The mounted filesystems and their labels. A mounted filesystem plays the part of a
// drive: its mount point is the drive root and its filesystem label the volume label.
//
// The inputs can be pointed elsewhere, for tests: by the constructor arguments, or, when
// an argument is empty, by the environment (so that a whole program can be run against a
// fixture table):
//   TAVRO_MOUNTINFO      the mount table file       (default /proc/self/mountinfo)
//   TAVRO_DISK_BY_LABEL  the folder of label links  (default /dev/disk/by-label)
//   TAVRO_DISK_BY_UUID   the folder of UUID links   (default /dev/disk/by-uuid)
class MountTable {
public:
  static constexpr const char* kDefaultMountInfo = "/proc/self/mountinfo";
  static constexpr const char* kDefaultByLabel = "/dev/disk/by-label";
  static constexpr const char* kDefaultByUuid = "/dev/disk/by-uuid";

  explicit MountTable(std::string mountinfo_path = {}, std::string by_label_dir = {}, std::string by_uuid_dir = {});

  const std::string& mountinfo_path() const { return mountinfo_path_; }
  const std::string& by_label_dir() const { return by_label_dir_; }

  // The mounted filesystems in table order; nullopt when the table cannot be read.
  std::optional<std::vector<MountEntry>> Read() const;

  // The filesystem label of a mounted source device: the label link in the by-label
  // folder that points at the device, else what libblkid finds on the device itself.
  // nullopt when the device has no label or cannot be read.
  std::optional<std::string> Label(const MountEntry& entry) const;
  // The filesystem UUID of a mounted source device, found the same way.
  std::optional<std::string> Uuid(const MountEntry& entry) const;

  // The label of the filesystem visible at a mount point (the last mount on it wins,
  // as it hides the earlier ones); nullopt when nothing is mounted there.
  std::optional<std::string> LabelOf(const std::string& mount_point) const;

  // The filesystem `path` lies on (its real path, links resolved; the deepest mount, the last of
  // equal ones as it hides the others); nullopt when the table cannot be read.
  std::optional<MountPlace> PlaceOf(const std::string& path) const;

  // Parses one mountinfo line; nullopt for a malformed line.
  static std::optional<MountEntry> ParseLine(const std::string& line);

  // Undoes the kernel's octal escapes ("\040" space, "\011" tab, "\012" newline, "\134" backslash).
  static std::string UnescapeOctal(const std::string& text);

  // Undoes udev's "\xHH" escapes in the names of label links.
  static std::string UnescapeHex(const std::string& text);

private:
  // The name of the link in `dir` that points at `source`, unescaped.
  static std::optional<std::string> NameFromLinks(const std::string& dir, const std::string& source);
  // The superblock value `name` ("LABEL", "UUID") libblkid reads on the device.
  static std::optional<std::string> ProbeValue(const std::string& source, const char* name);

  std::string mountinfo_path_;
  std::string by_label_dir_;
  std::string by_uuid_dir_;
};
