/*
 * Keys a root by its filesystem's label, UUID and folder when either identifier is known, else by
 * its canonical path, or its normalized absolute path when that fails.
 */
#include "CardKey.h"

#include <filesystem>

std::string CardKeyOf(const std::string& root, const MountTable& mounts)
{
  const auto place = mounts.PlaceOf(root);
  if (place && (!place->label.empty() || !place->uuid.empty()))
    return "label=" + place->label + " uuid=" + place->uuid + " folder=" + place->folder;
  std::error_code ec;
  std::string real = std::filesystem::canonical(root, ec).string();
  if (ec)
    real = std::filesystem::absolute(root, ec).lexically_normal().string();
  return "path=" + real;
}
