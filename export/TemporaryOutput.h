// A file (or a folder of files) written under a temporary name beside its final one and renamed
// to it only when complete, so that a failed or cancelled export never leaves a half file
// under the final name.
//
// The temporary name is ".<final name>.tavro-partial-XXXXXX", and the writer holds an flock on
// it while it lives. A temporary whose writer died without a chance to remove it (SIGKILL, a
// power cut) is recognised by its name and the lock nobody holds, and removed by the next
// temporary made in that folder. Within a process that called RemoveTemporariesOnSignals,
// SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the live temporaries before the process ends.
// A file replaces an existing one of its final name; a folder never does.
#pragma once

#include <string>
#include <vector>

class TemporaryOutput {
public:
  enum class Kind { File, Folder };
  explicit TemporaryOutput(std::string final_path, Kind kind = Kind::File);
  ~TemporaryOutput();  // removes the temporary unless committed
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  // Creates the temporary (an empty file or folder), after removing abandoned ones of the same
  // folder; false with the reason in *error.
  bool Create(std::string* error);
  const std::string& TemporaryPath() const { return m_temporary; }
  // Renames the temporary to the final name; false with the reason in *error.
  bool Commit(std::string* error);

private:
  void Forget();

  std::string m_final;
  Kind m_kind;
  std::string m_temporary;
  int m_lock = -1;   // open on the temporary file, holding its flock
  int m_slot = -1;   // its place among the paths the signal handler removes
  bool m_committed = false;
};

// Writes `contents` to `path` through a temporary file; false with the reason in *error.
bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string* error);

// Installs handlers of SIGINT, SIGTERM, SIGHUP and SIGPIPE that remove every live temporary
// file, then end the process as the signal would have. A signal the process ignores stays
// ignored.
void RemoveTemporariesOnSignals();

// Whether `a` and `b` name the same existing file (same device and inode, through links).
bool SameFile(const std::string& a, const std::string& b);

// Why `output` may not be written when it names one of `inputs` (writing it would destroy the
// recording), else empty.
std::string OutputNamesInput(const std::string& output, const std::vector<std::string>& inputs);
