/*
 * Writes outputs under a hidden, locked temporary name in the final folder and renames them into
 * place only on Commit. Create first sweeps the folder's abandoned temporaries, those whose flock
 * nobody holds. It then makes its own with mkostemp or mkdtemp, locks it, and records its path in
 * a fixed slot table that the signal handler reads. Commit renames the temporary, Forget releases
 * the slot and the lock, and the destructor removes whatever was not committed.
 * WriteFileAtomically chains Create, a write and Commit for one file, and OutputNamesInput refuses
 * an output that is one of the inputs.
 */
#include "TemporaryOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr char kMarker[] = ".tavro-partial-";

// Paths of live temporaries, readable from a signal handler: fixed storage, and a flag per
// slot set only while its path is complete.
struct Slot {
  // compare_exchange on `taken` gives each slot to a single caller. `live` is set only after the
  // path is copied, and the handler reads only live slots.
  std::atomic<bool> taken{false};
  std::atomic<bool> live{false};
  bool folder = false;
  char path[PATH_MAX] = {};
};
// With all 16 slots taken, TakeSlot returns -1; the temporary still works, but a signal will not
// remove it.
std::array<Slot, 16> g_slots;

int TakeSlot(const std::string& path, bool folder)
{
  // The path plus its terminator must fit in PATH_MAX; a longer path gets -1, the same as no free
  // slot.
  if (path.size() >= PATH_MAX)
    return -1;
  for (std::size_t i = 0; i < g_slots.size(); ++i) {
    bool expected = false;
    if (g_slots[i].taken.compare_exchange_strong(expected, true)) {
      // The terminator is copied too, so the handler's unlink sees a complete C string.
      std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
      g_slots[i].folder = folder;
      g_slots[i].live.store(true);
      return static_cast<int>(i);
    }
  }
  return -1;
}

void FreeSlot(int slot)
{
  if (slot < 0)
    return;
  // `live` is cleared before `taken`, so the handler stops using the path before another thread
  // can claim the slot and overwrite it.
  g_slots[slot].live.store(false);
  g_slots[slot].taken.store(false);
}

// Removes the folder `path` and the files in it (an export's folder holds no folders) with
// calls a signal handler may make.
void RemoveFolderFromHandler(const char* path)
{
  // With O_NOFOLLOW a symlink at `path` is not followed; rmdir below is tried either way.
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    // Aligned to 8 so the records can be read through the Entry layout.
    alignas(8) char buffer[4096];
    long n;
    // The raw getdents64 call avoids opendir and readdir, which allocate, so it stays within what
    // a signal handler may call.
    while ((n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0) {
      for (long at = 0; at < n;) {
        // This matches the kernel's linux_dirent64 record; reclen gives each record's size, which
        // steps to the next one.
        struct Entry {
          ino64_t ino;
          off64_t off;
          unsigned short reclen;
          unsigned char type;
          char name[1];
        };
        const Entry* e = reinterpret_cast<const Entry*>(buffer + at);
        if (std::strcmp(e->name, ".") != 0 && std::strcmp(e->name, "..") != 0)
          ::unlinkat(fd, e->name, 0);
        at += e->reclen;
      }
    }
    ::close(fd);
  }
  ::rmdir(path);
}

// After removing the live temporaries, the handler restores the default action and raises the
// signal again, so the process ends with that signal's usual status.
extern "C" void RemoveAndDie(int signal)
{
  for (Slot& s : g_slots) {
    if (!s.live.load())
      continue;
    if (s.folder)
      RemoveFolderFromHandler(s.path);
    else
      ::unlink(s.path);
  }
  std::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Whether `name` is a temporary of ours: ".<name>.tavro-partial-XXXXXX".
bool IsTemporaryName(const std::string& name)
{
  // For ".out.gpx.tavro-partial-a1B2c3", the marker is found at 8 and the size is 8 + 15 + 6 = 29.
  // marker > 1 requires at least one character of final name between the leading dot and the
  // marker.
  const std::size_t marker = name.rfind(kMarker);
  return name.size() > 1 && name[0] == '.' && marker != std::string::npos && marker > 1 &&
         name.size() == marker + std::strlen(kMarker) + 6;
}

// Removes the temporaries in `folder` whose writers are gone: nobody holds their lock.
void RemoveAbandoned(const std::string& folder)
{
  // A folder that cannot be opened is simply not swept.
  DIR* dir = ::opendir(folder.c_str());
  if (!dir)
    return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryName(entry->d_name))
      continue;
    // O_NOFOLLOW makes a symlink fail to open. O_NONBLOCK keeps the open of a FIFO with such a
    // name from blocking.
    const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      continue;
    struct stat st {};
    // LOCK_NB fails while a living writer holds the lock, so only unheld temporaries are removed;
    // this descriptor's lock ends at close.
    if (::fstat(fd, &st) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (S_ISREG(st.st_mode)) {
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
      } else if (S_ISDIR(st.st_mode)) {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(folder) / entry->d_name, ignored);
      }
    }
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

// Nothing is made on disk until Create.
TemporaryOutput::TemporaryOutput(std::string final_path, Kind kind) : m_final(std::move(final_path)), m_kind(kind) {}

TemporaryOutput::~TemporaryOutput()
{
  // remove_all handles both kinds, a file or a folder of files.
  if (!m_temporary.empty() && !m_committed) {
    std::error_code ignored;
    std::filesystem::remove_all(m_temporary, ignored);
  }
  Forget();
}

// Called by both Commit and the destructor; resetting to -1 makes the second call do nothing.
void TemporaryOutput::Forget()
{
  FreeSlot(m_slot);
  m_slot = -1;
  if (m_lock >= 0)
    ::close(m_lock);
  m_lock = -1;
}

bool TemporaryOutput::Create(std::string* error)
{
  namespace fs = std::filesystem;
  const fs::path final_path(m_final);
  // A path ending in a separator, such as "out/", has an empty filename.
  if (final_path.filename().empty()) {
    *error = m_final + ": not a file name";
    return false;
  }
  std::error_code ec;
  // For a file, a folder at the final name is refused before anything is made.
  if (m_kind == Kind::File && fs::is_directory(final_path, ec)) {
    *error = m_final + ": is a folder";
    return false;
  }
  // symlink_status does not follow links, so even a dangling symlink at the name counts as
  // existing.
  if (m_kind == Kind::Folder && fs::symlink_status(final_path, ec).type() != fs::file_type::not_found) {
    *error = m_final + ": exists; a new folder is made for it";
    return false;
  }
  // An empty parent means the current folder, which is swept; the pattern below then stays a
  // relative name in that same folder.
  const fs::path folder = final_path.parent_path().empty() ? fs::path(".") : final_path.parent_path();
  RemoveAbandoned(folder.string());
  // Hidden, in the same folder: the rename then never crosses file systems.
  const std::string pattern = (final_path.parent_path() / ("." + final_path.filename().string() + kMarker)).string() +
                              "XXXXXX";
  // mkostemp and mkdtemp replace the trailing XXXXXX in place, so they need a writable,
  // nul-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = -1;
  if (m_kind == Kind::File) {
    fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  } else if (::mkdtemp(buffer.data())) {
    // A folder is opened only to hold its lock; if the open fails, the empty folder is removed
    // again.
    fd = ::open(buffer.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      ::rmdir(buffer.data());
  }
  if (fd < 0) {
    *error = m_final + ": " + std::strerror(errno);
    return false;
  }
  ::flock(fd, LOCK_EX);
  // mkstemp and mkdtemp make them private; an export is an ordinary file or folder of the user's.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, (m_kind == Kind::File ? 0666 : 0777) & ~mask);
  // The descriptor stays open for the temporary's life, since closing it drops the flock and lets
  // the next sweep remove the temporary. The umask(0) call just above only reads the mask and
  // restores it at once.
  m_lock = fd;
  m_temporary = buffer.data();
  // A slot of -1 is tolerated; FreeSlot ignores it.
  m_slot = TakeSlot(m_temporary, m_kind == Kind::Folder);
  return true;
}

bool TemporaryOutput::Commit(std::string* error)
{
  // A folder's rename would replace an empty folder made meanwhile: it never replaces.
  const int done = m_kind == Kind::File ? std::rename(m_temporary.c_str(), m_final.c_str())
                                        : ::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_final.c_str(),
                                                      RENAME_NOREPLACE);
  // On failure m_committed stays false, so the destructor removes the temporary.
  if (done != 0) {
    *error = m_final + ": " + std::strerror(errno);
    return false;
  }
  // Set before Forget, so the destructor leaves the path alone afterwards.
  m_committed = true;
  Forget();
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string* error)
{
  // Every early return below lets the destructor remove the temporary.
  TemporaryOutput out(path);
  if (!out.Create(error))
    return false;
  // The file is reopened by path; the locked descriptor stays separate and open.
  std::FILE* f = std::fopen(out.TemporaryPath().c_str(), "wb");
  if (!f) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
  // errno is saved before fclose can change it: a failed write reports the write's error,
  // otherwise fclose's error is reported.
  const int saved = errno;
  if (std::fclose(f) != 0 || !written) {
    *error = path + ": " + std::strerror(written ? errno : saved);
    return false;
  }
  return out.Commit(error);
}

void RemoveTemporariesOnSignals()
{
  // The handlers have an empty mask and no flags.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    // A signal the process was told to ignore (nohup, a parent's choice) stays ignored.
    struct sigaction current {};
    // An ignored signal keeps SIG_IGN and gets no handler.
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
      continue;
    struct sigaction action {};
    action.sa_handler = RemoveAndDie;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

bool SameFile(const std::string& a, const std::string& b)
{
  struct stat sa {}, sb {};
  // stat follows links, and a path that does not exist gives false, so an output not yet made
  // never matches an input.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string OutputNamesInput(const std::string& output, const std::vector<std::string>& inputs)
{
  // The first input that matches is the one named.
  for (const std::string& input : inputs)
    if (SameFile(output, input))
      return output + ": is the recording " + input + "; an export never overwrites its input";
  return {};
}
