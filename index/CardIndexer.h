// Brings a card's index up to date on a worker thread of its own: lists the card root or
// folder, takes the recordings whose path, size and modification time are stored as they are
// (nothing of them is read), and scans the others one at a time, so that the card has one
// reader. Recordings to show first go first, then the rest newest first. Each scanned
// recording is stored at once in its own transaction, an unreadable one as unreadable (it is
// read again only once it changes). A pass that listed and stored every recording forgets the
// recordings no longer on the card and marks the card's index complete.
//
// The callbacks run on the worker thread; a user interface posts them to its own.
#pragma once

#include "RecordingSummary.h"
#include "TelemetryScan.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct IndexReport {
  bool complete = false;  // every recording on the card is stored, those gone from it forgotten
  bool cancelled = false;
  int recordings = 0;  // on the card
  int unchanged = 0;   // taken from the index without opening them
  int scanned = 0;     // read in this pass (unreadable ones included)
  int unreadable = 0;  // of them, stored as unreadable
  int forgotten = 0;   // gone from the card, removed from the index
  std::vector<std::string> unreadable_paths;  // relative paths of the unreadable ones
  std::string error;   // what stopped the pass early (the card or the index), else empty
};

class CardIndexer {
public:
  // Reads one recording; ScanRecording unless a test or a benchmark wraps it.
  using Scanner = std::function<ScanResult(const std::string& path, RecordingScan& scan,
                                           const std::atomic<bool>* cancel)>;
  struct Callbacks {
    std::function<void(int done, int total)> progress;  // recordings stored of those on the card
    std::function<void(const RecordingSummary&)> recording;  // each one scanned and stored
    std::function<void(const IndexReport&)> finished;  // once per Start
  };

  // `store_folder`: where the index database is (IndexStore::DefaultFolder() for the user's).
  explicit CardIndexer(std::string store_folder, Callbacks callbacks = {}, Scanner scanner = ScanRecording);
  ~CardIndexer();  // cancels a pass and waits for it
  CardIndexer(const CardIndexer&) = delete;
  CardIndexer& operator=(const CardIndexer&) = delete;

  // Starts a pass over `root`, a card root or a folder, after cancelling and waiting for a
  // pass still running. `first`: recordings to read before the others, in this order, as
  // paths relative to `root` (the one playing, then the ones in view).
  void Start(const std::string& root, std::vector<std::string> first = {});
  // Stops the pass at once (the recording being read is dropped); returns without waiting.
  // A later Start goes on where it stopped.
  void Cancel();
  // Waits for the pass to end (its finished callback has returned); true when it has, false
  // when `timeout_ms` ran out first (a negative timeout waits as long as it takes).
  bool Wait(int timeout_ms = -1);
  bool Running() const;

  // Start, Cancel, Wait and the destructor belong to the thread that owns the indexer; the
  // callbacks must not call Start or Wait.

private:
  IndexReport Run(const std::string& root, const std::vector<std::string>& first);

  const std::string m_store_folder;
  const Callbacks m_callbacks;
  const Scanner m_scanner;
  std::atomic<bool> m_cancel{false};
  std::thread m_worker;
  mutable std::mutex m_mutex;
  std::condition_variable m_ended;
  bool m_running = false;  // guarded by m_mutex
};
