/*
 * Runs index passes on a worker thread. Start waits out any earlier pass, and Run then lists the
 * recordings and compares them with the card's stored ones. The new or changed recordings are
 * ordered and scanned one by one, each summary stored at once and reported through the callbacks.
 * m_cancel is shared with the scanner and checked between recordings. m_running, guarded by
 * m_mutex with m_ended, lets Wait and Running tell when the finished callback has returned.
 */
#include "CardIndexer.h"

#include "CardKey.h"
#include "CardListing.h"
#include "IndexStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// Whether `path` is still there, the same size and modification time as `file` says.
bool Unchanged(const std::string& path, const RecordingFile& file)
{
  struct stat st {};
  // The stored mtime is in nanoseconds, as tv_sec * 1000000000 + tv_nsec: 1 s and 500000000 ns
  // give 1500000000.
  return ::stat(path.c_str(), &st) == 0 && st.st_size == file.size &&
         static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec == file.mtime_ns;
}

// The recordings to read, in reading order: those named in `first` in its order, then the
// newest first (those without a start time last).
void Order(std::vector<RecordingFile>& todo, const std::vector<std::string>& first)
{
  // emplace keeps the first rank of a path that `first` names twice.
  std::map<std::string, std::size_t> rank;
  for (std::size_t i = 0; i < first.size(); ++i)
    rank.emplace(first[i], i);
  std::stable_sort(todo.begin(), todo.end(), [&rank](const RecordingFile& a, const RecordingFile& b) {
    const auto ra = rank.find(a.path), rb = rank.find(b.path);
    // A ranked recording goes before an unranked one, and two ranked ones go by rank. For example,
    // a of rank 0 and b unranked gives true. Only two unranked ones fall through to the start
    // times.
    if (ra != rank.end() || rb != rank.end())
      return rb == rank.end() || (ra != rank.end() && ra->second < rb->second);
    if (a.start != b.start)
      return a.start > b.start;  // nullopt compares lowest: last
    // Equal start times go by path, descending, so the order is fixed.
    return a.path > b.path;
  });
}

}  // namespace

CardIndexer::CardIndexer(std::string store_folder, Callbacks callbacks, Scanner scanner)
    : m_store_folder(std::move(store_folder)), m_callbacks(std::move(callbacks)), m_scanner(std::move(scanner))
{
}

CardIndexer::~CardIndexer()
{
  Cancel();
  if (m_worker.joinable())
    m_worker.join();
}

void CardIndexer::Start(const std::string& root, std::vector<std::string> first)
{
  // Cancel, then join, so that two passes never read the card at once.
  Cancel();
  if (m_worker.joinable())
    m_worker.join();
  // Reset only after the join, so the new pass does not see the old cancel.
  m_cancel = false;
  {
    std::lock_guard lock(m_mutex);
    // Set before the thread starts, so a Wait right after Start does not return before the pass
    // has run.
    m_running = true;
  }
  m_worker = std::thread([this, root, first = std::move(first)] {
    const IndexReport report = Run(root, first);
    if (m_callbacks.finished)
      m_callbacks.finished(report);
    // Cleared only after `finished` has returned, which is what Wait waits for.
    std::lock_guard lock(m_mutex);
    m_running = false;
    m_ended.notify_all();
  });
}

void CardIndexer::Cancel() { m_cancel = true; }

bool CardIndexer::Wait(int timeout_ms)
{
  std::unique_lock lock(m_mutex);
  if (timeout_ms < 0) {
    m_ended.wait(lock, [this] { return !m_running; });
    return true;
  }
  // wait_for with a predicate returns the predicate's value, false on timeout.
  return m_ended.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !m_running; });
}

bool CardIndexer::Running() const
{
  std::lock_guard lock(m_mutex);
  return m_running;
}

IndexReport CardIndexer::Run(const std::string& root, const std::vector<std::string>& first)
{
  IndexReport report;
  IndexStore store;
  if (!store.Open(m_store_folder)) {
    report.error = store.error();
    return report;
  }
  std::vector<RecordingFile> files;
  if (!ListRecordings(root, files, &report.error))
    return report;
  std::error_code ec;
  const fs::path real_root = fs::canonical(root, ec);
  // On a canonical failure, ec is set and the root as given is passed instead of its canonical
  // path.
  const auto card = store.Card(CardKeyOf(root), ec ? root : real_root.string());
  std::vector<RecordingFile> stored;
  if (!card || !store.StoredFiles(*card, stored)) {
    report.error = store.error();
    return report;
  }
  std::map<std::string, const RecordingFile*> known;
  // These pointers stay valid because `stored` is not changed afterwards.
  for (const RecordingFile& f : stored)
    known.emplace(f.path, &f);
  std::vector<RecordingFile> todo;
  for (const RecordingFile& f : files)
    if (const auto it = known.find(f.path); it == known.end() || !it->second->SameFile(f))
      todo.push_back(f);
  Order(todo, first);

  const int total = static_cast<int>(files.size());
  report.recordings = total;
  report.unchanged = total - static_cast<int>(todo.size());
  // Unchanged recordings count as done from the start: with 40 listed and 3 to read, progress
  // begins at 37 of 40.
  int done = report.unchanged;
  if (m_callbacks.progress)
    m_callbacks.progress(done, total);
  // The card is marked incomplete before the first Put, and only when something is to be read, so
  // an interrupted pass leaves it incomplete.
  if (!todo.empty() && !store.SetComplete(*card, false)) {
    report.error = store.error();
    return report;
  }

  bool skipped = false;  // a recording that went away or changed while it was read
  for (const RecordingFile& file : todo) {
    if (m_cancel) {
      report.cancelled = true;
      break;
    }
    const std::string path = (fs::path(root) / file.path).string();
    RecordingScan scan;
    // The scanner gets &m_cancel, so Cancel can also stop it in the middle of a recording.
    const ScanResult result = m_scanner(path, scan, &m_cancel);
    if (result == ScanResult::Cancelled) {
      report.cancelled = true;
      break;
    }
    RecordingSummary summary;
    if (result == ScanResult::Complete) {
      summary = SummarizeRecording(file, scan);
    } else if (Unchanged(path, file)) {
      summary.file = file;
      summary.state = result == ScanResult::NoTelemetry ? SummaryState::NoTelemetry : SummaryState::CannotOpen;
    } else {
      // Gone, or being written: not stored, so that the next pass reads it.
      skipped = true;
      // A vanished root ends the pass with an error; otherwise only this recording is skipped.
      if (!fs::is_directory(root, ec)) {
        report.error = root + ": the card or folder is gone";
        break;
      }
      continue;
    }
    if (!store.Put(*card, summary)) {
      report.error = store.error();
      break;
    }
    ++report.scanned;
    // Any state but Scanned counts as unreadable.
    if (summary.state != SummaryState::Scanned) {
      ++report.unreadable;
      report.unreadable_paths.push_back(file.path);
    }
    if (m_callbacks.recording)
      m_callbacks.recording(summary);
    if (m_callbacks.progress)
      m_callbacks.progress(++done, total);
  }
  // After a cancel, an error or a skipped recording, vanished recordings stay stored and the card
  // stays incomplete.
  if (report.cancelled || !report.error.empty() || skipped)
    return report;
  report.forgotten = store.Forget(*card, files);
  // A negative Forget count means failure and is reported as 0 alongside the store's error.
  if (report.forgotten < 0 || !store.SetComplete(*card, true)) {
    report.forgotten = 0;
    report.error = store.error();
    return report;
  }
  report.complete = true;
  return report;
}
