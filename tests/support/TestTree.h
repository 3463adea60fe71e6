#pragma once
// Paths into the build and source trees for test programs. CMake's tavro_test_paths() defines
// each path macro as tavro_tree_path("relative/path"), relative to the test program's own
// folder, and includes this header in every source of the program. The compiled objects then
// do not depend on where the tree lies, so a fresh checkout elsewhere reuses them from the
// compiler cache.

#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

// The absolute path of `relative`, taken from the running program's folder; stays valid for
// the whole run.
inline const char* tavro_tree_path(const char* relative) {
  static std::mutex mutex;
  static std::map<std::string, std::string> paths;
  std::lock_guard lock(mutex);
  auto [it, added] = paths.try_emplace(relative);
  if (added) {
    std::filesystem::path path =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / relative).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();  // a folder: no trailing separator
    it->second = path.string();
  }
  return it->second.c_str();
}
