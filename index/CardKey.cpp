#include "CardKey.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Whether `path` is `mount_point` or lies below it.
bool Under(const std::string& path, const std::string& mount_point)
{
  if (mount_point == "/")
    return true;
  return path.starts_with(mount_point) && (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

}  // namespace

std::string CardKeyOf(const std::string& root, const MountTable& mounts)
{
  std::error_code ec;
  std::string real = fs::canonical(root, ec).string();
  if (ec)
    real = fs::absolute(root, ec).lexically_normal().string();
  const auto entries = mounts.Read();
  const MountEntry* mount = nullptr;
  if (entries)
    for (const MountEntry& entry : *entries)  // the deepest mount; of equal ones the last, which hides the others
      if (Under(real, entry.mount_point) && (!mount || entry.mount_point.size() >= mount->mount_point.size()))
        mount = &entry;
  if (mount) {
    const std::string label = mounts.Label(*mount).value_or("");
    const std::string uuid = mounts.Uuid(*mount).value_or("");
    if (!label.empty() || !uuid.empty()) {
      const std::string folder = mount->mount_point == "/" ? real : real.substr(mount->mount_point.size());
      std::string key = "label=";
      key.append(label).append(" uuid=").append(uuid).append(" folder=").append(folder.empty() ? "/" : folder);
      return key;
    }
  }
  return "path=" + real;
}
