// The lasting card index: one SQLite database in the user's cache folder, shared by every card
// and by every viewer or exporter at once (WAL journal, a busy database waited for). Each
// recording is written in a transaction of its own, so a pulled card or a killed process keeps
// every recording stored before it. A file that is not this program's database, is damaged or
// has another schema version is renamed beside it ("index.sqlite3.broken-<time>") and a new
// one is made: the index is a cache, rebuilt from the cards.
//
// One IndexStore is one connection: use it from one thread at a time (each thread opens its own).
#pragma once

#include "RecordingSummary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

class IndexStore {
public:
  static constexpr int kSchemaVersion = 1;
  static constexpr const char* kFileName = "index.sqlite3";

  // $XDG_CACHE_HOME/tavro-viewer, else ~/.cache/tavro-viewer.
  static std::string DefaultFolder();

  IndexStore() = default;
  ~IndexStore();
  IndexStore(const IndexStore&) = delete;
  IndexStore& operator=(const IndexStore&) = delete;

  // Opens `folder`/index.sqlite3, making the folder and the database when missing and
  // setting a broken one aside (*note, when given, then says so). False when no database can
  // be had (a folder that cannot be written, a database locked for longer than the busy
  // timeout); error() says why.
  bool Open(const std::string& folder, std::string* note = nullptr);
  const std::string& path() const { return m_path; }
  const std::string& error() const { return m_error; }

  // The card of `key`, made when `root` is given and it is not known yet (root: where it was
  // last seen); nullopt when unknown or on an error.
  std::optional<std::int64_t> Card(const std::string& key, const std::string& root = {});

  struct CardState {
    std::string root;
    bool complete = false;  // the last pass listed and stored every recording
    int recordings = 0;
    int unreadable = 0;  // stored as unreadable (no telemetry, cannot open)
  };
  std::optional<CardState> State(std::int64_t card);
  bool SetComplete(std::int64_t card, bool complete);

  // The files whose summaries are stored, as they were when read.
  bool StoredFiles(std::int64_t card, std::vector<RecordingFile>& files);
  // Stores `summary` in place of what was stored for its path.
  bool Put(std::int64_t card, const RecordingSummary& summary);
  // Forgets the recordings whose paths are not among `present`; how many, or -1 on an error.
  int Forget(std::int64_t card, const std::vector<RecordingFile>& present);

  // Every stored summary of the card, routes and events included.
  bool Summaries(std::int64_t card, std::vector<RecordingSummary>& summaries);

private:
  enum class Prepared { Ready, Broken, Failed };
  Prepared Prepare();
  bool ReadSummaries(std::int64_t card, std::vector<RecordingSummary>& summaries);
  bool Exec(const char* sql);
  bool Fail(const char* what);
  void Close();

  sqlite3* m_db = nullptr;
  std::string m_path;
  std::string m_error;
};
