/*
 * Reads the kernel's mount table from a text file and turns each line into a MountEntry, then
 * answers which filesystem a mount point or path belongs to and what its label and UUID are. A
 * label or UUID is looked up first among the links of a udev-style folder that point at the source
 * device, and only then by probing the device's superblock with libblkid. No table is cached:
 * LabelOf and PlaceOf read the file again on each call, so they see mounts made since. The three
 * input paths are fixed at construction.
 */
#include "MountTable.h"

#include <blkid.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// An explicit argument wins; an environment variable that is set but empty counts as unset, so the
// built-in default is used.
std::string FromArgOrEnv(std::string arg, const char* env_name, const char* fallback)
{
  if (!arg.empty())
    return arg;
  const char* env = std::getenv(env_name);
  if (env && *env)
    return env;
  return fallback;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

int HexValue(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A device path in normal form, so that "/dev/disk/by-label/../../loop0" and "/dev/loop0" match.
fs::path Normalised(const fs::path& p)
{
  std::error_code ec;
  fs::path result = fs::weakly_canonical(p, ec);
  // A path that cannot be resolved, such as a device that no longer exists, still compares by its
  // lexical form.
  return ec ? p.lexically_normal() : result;
}

// Lets unique_ptr free the probe on every early return of ProbeValue.
struct ProbeDeleter {
  void operator()(blkid_probe pr) const { blkid_free_probe(pr); }
};

}  // namespace

MountTable::MountTable(std::string mountinfo_path, std::string by_label_dir, std::string by_uuid_dir)
  : mountinfo_path_(FromArgOrEnv(std::move(mountinfo_path), "TAVRO_MOUNTINFO", kDefaultMountInfo)),
   by_label_dir_(FromArgOrEnv(std::move(by_label_dir), "TAVRO_DISK_BY_LABEL", kDefaultByLabel)),
   by_uuid_dir_(FromArgOrEnv(std::move(by_uuid_dir), "TAVRO_DISK_BY_UUID", kDefaultByUuid))
{
}

std::string MountTable::UnescapeOctal(const std::string& text)
{
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a backslash followed by exactly three octal digits is decoded, e.g. "a\040b" gives
    // 4*8+0 = 32, a space, so "a b". A trailing or shorter escape is copied as it stands.
    if (text[i] == '\\' && i + 3 < text.size() && IsOctal(text[i + 1]) && IsOctal(text[i + 2]) &&
      IsOctal(text[i + 3])) {
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string MountTable::UnescapeHex(const std::string& text)
{
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // For example "\x2f" gives 2*16+15 = 47, a slash.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexValue(text[i + 2]) >= 0 &&
      HexValue(text[i + 3]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<MountEntry> MountTable::ParseLine(const std::string& line)
{
  // id parent major:minor root mount-point options [optional fields...] - fstype source super-options
  // Fields are separated by single spaces (spaces inside a field are escaped); an empty
  // source shows as an empty field, so consecutive spaces must not be merged.
  std::vector<std::string> fields;
  size_t start = 0;
  // The `<=` records the empty field after a trailing space. "a  b" splits into "a", "", "b",
  // which keeps an empty source in its place.
  while (start <= line.size()) {
    size_t space = line.find(' ', start);
    if (space == std::string::npos)
      space = line.size();
    fields.push_back(line.substr(start, space - start));
    start = space + 1;
  }
  if (fields.size() < 9)
    return std::nullopt;

  // Optional fields follow the six fixed ones, so the "-" separator is searched from field 6. With
  // no "-", separator equals the field count and the line is rejected.
  size_t separator = 6;
  while (separator < fields.size() && fields[separator] != "-")
    ++separator;
  // The line needs fstype and source after the separator; super-options may be missing.
  if (separator + 2 >= fields.size())
    return std::nullopt;

  MountEntry entry;
  const std::string& id = fields[0];
  // The whole field must be a number: "12x" is rejected.
  auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), entry.mount_id);
  if (ec != std::errc() || end != id.data() + id.size())
    return std::nullopt;
  entry.mount_point = UnescapeOctal(fields[4]);
  entry.fstype = UnescapeOctal(fields[separator + 1]);
  entry.source = UnescapeOctal(fields[separator + 2]);
  return entry;
}

std::optional<std::vector<MountEntry>> MountTable::Read() const
{
  std::ifstream in(mountinfo_path_);
  if (!in)
    return std::nullopt;
  std::vector<MountEntry> entries;
  // Malformed lines are skipped, not fatal. End of file is normal; only a read error (bad) fails
  // the whole read.
  for (std::string line; std::getline(in, line);) {
    if (auto entry = ParseLine(line))
      entries.push_back(std::move(*entry));
  }
  if (in.bad())
    return std::nullopt;
  return entries;
}

std::optional<std::string> MountTable::NameFromLinks(const std::string& dir, const std::string& source)
{
  std::error_code ec;
  const fs::path device = Normalised(source);
  // A folder that is missing or fails while being read ends the walk with nullopt, so the caller
  // falls back to probing.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code link_ec;
    fs::path target = fs::read_symlink(it->path(), link_ec);
    if (link_ec)
      continue;
    // A relative target such as "../../sda1" is taken relative to the link's own folder.
    if (target.is_relative())
      target = it->path().parent_path() / target;
    if (Normalised(target) == device)
      return UnescapeHex(it->path().filename().string());
  }
  return std::nullopt;
}

std::optional<std::string> MountTable::ProbeValue(const std::string& source, const char* name)
{
  // Only block devices and image files are probed: opening other special files (a FUSE
  // control node, a tty) could have side effects or block.
  struct stat st {};
  if (stat(source.c_str(), &st) != 0 || !(S_ISBLK(st.st_mode) || S_ISREG(st.st_mode)))
    return std::nullopt;

  std::unique_ptr<blkid_struct_probe, ProbeDeleter> probe(blkid_new_probe_from_filename(source.c_str()));
  if (!probe)
    return std::nullopt;
  blkid_probe_enable_superblocks(probe.get(), 1);
  blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID);
  // Any non-zero result, such as nothing found or an ambiguous result, gives no value.
  if (blkid_do_safeprobe(probe.get()) != 0)
    return std::nullopt;
  const char* value = nullptr;
  size_t length = 0;
  if (blkid_probe_lookup_value(probe.get(), name, &value, &length) != 0 || !value)
    return std::nullopt;
  // The value is copied here because it belongs to the probe, which is freed on return.
  return std::string(value);
}

std::optional<std::string> MountTable::Label(const MountEntry& entry) const
{
  // Only absolute device paths are looked up.
  if (entry.source.empty() || entry.source.front() != '/')
    return std::nullopt;  // pseudo filesystems and network sources carry no label
  if (auto label = NameFromLinks(by_label_dir_, entry.source))
    return label;
  return ProbeValue(entry.source, "LABEL");
}

std::optional<std::string> MountTable::Uuid(const MountEntry& entry) const
{
  if (entry.source.empty() || entry.source.front() != '/')
    return std::nullopt;
  if (auto uuid = NameFromLinks(by_uuid_dir_, entry.source))
    return uuid;
  return ProbeValue(entry.source, "UUID");
}

std::optional<std::string> MountTable::LabelOf(const std::string& mount_point) const
{
  const auto entries = Read();
  if (!entries)
    return std::nullopt;
  // The walk goes backwards so that the last mount on a point, the visible one, is taken.
  for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
    if (it->mount_point == mount_point)
      return Label(*it);
  }
  return std::nullopt;
}

namespace {

// Whether `path` is `mount_point` or lies below it.
bool Under(const std::string& path, const std::string& mount_point)
{
  if (mount_point == "/")
    return true;
  // "/mnt/card" covers "/mnt/card" and "/mnt/card/x" but not "/mnt/cards".
  return path.starts_with(mount_point) && (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

}  // namespace

std::optional<MountPlace> MountTable::PlaceOf(const std::string& path) const
{
  std::error_code ec;
  // canonical fails for a path that does not exist; the fallback normalises it without resolving
  // links.
  std::string real = std::filesystem::canonical(path, ec).string();
  if (ec)
    real = std::filesystem::absolute(path, ec).lexically_normal().string();
  const auto entries = Read();
  const MountEntry* mount = nullptr;
  if (entries)
    for (const MountEntry& entry : *entries)
      if (Under(real, entry.mount_point) && (!mount || entry.mount_point.size() >= mount->mount_point.size()))
        mount = &entry;
  if (!mount)
    return std::nullopt;
  // For example "/mnt/card/DCIM" under "/mnt/card" gives "/DCIM". The mount point itself gives "",
  // which is reported as "/".
  const std::string folder = mount->mount_point == "/" ? real : real.substr(mount->mount_point.size());
  return MountPlace{Label(*mount).value_or(""), Uuid(*mount).value_or(""), folder.empty() ? "/" : folder};
}
