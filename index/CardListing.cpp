/*
 * Lists recordings from directory entries and fstatat alone. A root whose card layout is
 * recognized is read through its Normal, Event and Manual kind folders with that layout's suffix
 * filter; any other folder is read directly with the general filter. ListFolder appends to the
 * caller's vector and reports failure through errno, which ListRecordings turns into its error
 * text.
 */
#include "CardListing.h"

#include "RecordingNames.h"
#include "TripNeighbours.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

using SuffixFilter = bool (*)(std::string_view);

// Appends the regular files directly in `folder` whose suffix `keep` accepts; false with
// errno set when the folder cannot be opened.
bool ListFolder(const fs::path& root, const std::string& relative, SuffixFilter keep, std::vector<RecordingFile>& files)
{
  const fs::path folder = relative.empty() ? root : root / relative;
  // The unique_ptr closes the directory on every return, and dirfd lets fstatat resolve entry
  // names relative to it.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir)
    return false;
  const int fd = dirfd(dir.get());
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name.starts_with('.') || entry->d_type == DT_DIR || !keep(RecordingSuffix(name)))
      continue;
    const auto kind = KindOfSuffix(RecordingSuffix(name));
    struct stat st {};
    // fstatat with no flags follows symbolic links, so a link to a regular file is listed with its
    // target's size and time.
    if (!kind || fstatat(fd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
      continue;
    RecordingFile file;
    file.path = relative.empty() ? std::string(name) : relative + "/" + std::string(name);
    file.kind = *kind;
    file.size = st.st_size;
    // Nanoseconds since the epoch: 100 s and 5 ns give 100000000005.
    file.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    file.start = RecordingStartSeconds(name);
    files.push_back(std::move(file));
  }
  return true;
}

}  // namespace

bool ListRecordings(const std::string& root, std::vector<RecordingFile>& files, std::string* error)
{
  files.clear();
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    *error = root + ": " + (ec ? ec.message() : "not a folder");
    return false;
  }
  const auto layout = CardLayoutOf(root, VRAN3);
  if (!layout) {
    if (ListFolder(root, "", IsRecordingSuffix, files))
      return true;
    *error = root + ": " + std::strerror(errno);
    return false;
  }
  for (RecordingKind kind : {Normal, Event, Manual}) {
    const std::string folder = KindFolder(*layout, kind);
    // errno is read only when ListFolder failed; a missing kind folder (ENOENT) just adds nothing.
    if (!ListFolder(root, folder, *layout == KOTR4 ? IsKotrCardSuffix : IsVranCardSuffix, files) && errno != ENOENT) {
      *error = root + "/" + folder + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}
