/*
 * Keeps recording summaries per card in an SQLite file. Open creates the folder and the file.
 * Prepare builds the schema in a new file, rejects a file of another application id or schema
 * version or one failing quick_check, and switches to WAL; a file rejected this way is renamed
 * aside and made anew once. Card finds or records a card's row by key, and StoredFiles, Put,
 * Forget and Summaries work on that row's id over the connection Open leaves in m_db. Failures
 * leave their text in m_error through Fail or Exec.
 */
#include "IndexStore.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

constexpr int kApplicationId = 0x54415652;  // "TAVR": tells this program's databases from others
// How long a statement waits on another connection's lock before failing as busy.
constexpr int kBusyTimeoutMs = 10000;

// EventKind and RecordingKind are stored as their numbers: changing either enum's order
// needs a new schema version.
constexpr const char* kSchema = R"(
CREATE TABLE cards(
  id INTEGER PRIMARY KEY,
  key TEXT NOT NULL UNIQUE,
  root TEXT NOT NULL,
  complete INTEGER NOT NULL DEFAULT 0);
CREATE TABLE recordings(
  id INTEGER PRIMARY KEY,
  card INTEGER NOT NULL REFERENCES cards(id) ON DELETE CASCADE,
  path TEXT NOT NULL,
  kind INTEGER NOT NULL,
  size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  start INTEGER,
  state INTEGER NOT NULL,
  seconds REAL NOT NULL,
  cameras INTEGER NOT NULL,
  fixes INTEGER NOT NULL,
  min_lat REAL, min_lon REAL, max_lat REAL, max_lon REAL,
  metres REAL NOT NULL,
  max_kmh REAL NOT NULL,
  moving_tenths INTEGER NOT NULL,
  moving_kmh_sum REAL NOT NULL,
  end_kinds INTEGER NOT NULL,
  route BLOB NOT NULL,
  UNIQUE(card, path));
CREATE TABLE events(
  recording INTEGER NOT NULL REFERENCES recordings(id) ON DELETE CASCADE,
  tick INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  fix INTEGER NOT NULL,
  latitude REAL NOT NULL,
  longitude REAL NOT NULL,
  kmh REAL NOT NULL);
CREATE INDEX events_by_recording ON events(recording);
)";

// One prepared statement, finalized when it goes.
class Statement {
public:
  // A failed prepare leaves its code in m_rc, so every later Bind, Step and Run on this statement
  // fails with that code.
  Statement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
  ~Statement() { sqlite3_finalize(m_stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return m_rc == SQLITE_OK; }
  int rc() const { return m_rc; }
  Statement& Bind(int i, std::int64_t v) { return Check(sqlite3_bind_int64(m_stmt, i, v)); }
  Statement& Bind(int i, double v) { return Check(sqlite3_bind_double(m_stmt, i, v)); }
  Statement& Bind(int i, const std::string& v)
  {
    return Check(sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  }
  Statement& BindBlob(int i, const std::string& v)
  {
    return Check(sqlite3_bind_blob(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  }
  Statement& BindNull(int i) { return Check(sqlite3_bind_null(m_stmt, i)); }
  // True while there is a row; on the end or an error false, with rc() telling which.
  bool Step()
  {
    // After SQLITE_DONE or an error, Step does not step again; a statement run more than once must
    // be Reset between runs, as Put and Forget do.
    if (m_rc != SQLITE_OK && m_rc != SQLITE_ROW)
      return false;
    m_rc = sqlite3_step(m_stmt);
    return m_rc == SQLITE_ROW;
  }
  // Runs a statement that returns no rows.
  bool Run()
  {
    Step();
    return m_rc == SQLITE_DONE;
  }
  bool Reset()
  {
    m_rc = sqlite3_reset(m_stmt);
    // Bindings are cleared too, so a value from the last run cannot carry into the next.
    sqlite3_clear_bindings(m_stmt);
    return m_rc == SQLITE_OK;
  }
  std::int64_t Int(int i) const { return sqlite3_column_int64(m_stmt, i); }
  double Real(int i) const { return sqlite3_column_double(m_stmt, i); }
  bool Null(int i) const { return sqlite3_column_type(m_stmt, i) == SQLITE_NULL; }
  std::string Text(int i) const
  {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    return text ? std::string(text, sqlite3_column_bytes(m_stmt, i)) : std::string();
  }
  std::string Blob(int i) const
  {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, i));
    return data ? std::string(data, sqlite3_column_bytes(m_stmt, i)) : std::string();
  }

private:
  // Only the first failure is kept, so in a chain of Binds the earliest error is the one reported.
  Statement& Check(int rc)
  {
    if (m_rc == SQLITE_OK && rc != SQLITE_OK)
      m_rc = rc;
    return *this;
  }
  sqlite3_stmt* m_stmt = nullptr;
  int m_rc;
};

// Whether an error code means the file is no (intact) database, rather than that it could not
// be reached just now.
bool Broken(int rc)
{
  // The low byte of an extended result code is its primary code, so an extended corruption code
  // still counts as broken.
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// A route as stored: per point the tick, latitude, longitude, speed and whether it starts a
// stretch, in this machine's byte order (the cache never leaves it).
constexpr std::size_t kRoutePointBytes = 4 + 8 + 8 + 4 + 1;

// Each point takes 25 bytes at offsets 0, 4, 12, 20 and 24 with no padding, and memcpy avoids
// unaligned access. Speed is narrowed to float, and three points pack into 75 bytes.
std::string PackRoute(const std::vector<RoutePoint>& route)
{
  std::string out(route.size() * kRoutePointBytes, '\0');
  char* at = out.data();
  for (const RoutePoint& p : route) {
    const float kmh = static_cast<float>(p.kmh);
    const char starts = p.starts_segment ? 1 : 0;
    std::memcpy(at, &p.tick, 4);
    std::memcpy(at + 4, &p.latitude, 8);
    std::memcpy(at + 12, &p.longitude, 8);
    std::memcpy(at + 20, &kmh, 4);
    std::memcpy(at + 24, &starts, 1);
    at += kRoutePointBytes;
  }
  return out;
}

std::vector<RoutePoint> UnpackRoute(const std::string& bytes)
{
  // Trailing bytes short of a whole point are ignored: 80 bytes give three points.
  std::vector<RoutePoint> route(bytes.size() / kRoutePointBytes);
  const char* at = bytes.data();
  for (RoutePoint& p : route) {
    float kmh;
    std::memcpy(&p.tick, at, 4);
    std::memcpy(&p.latitude, at + 4, 8);
    std::memcpy(&p.longitude, at + 12, 8);
    std::memcpy(&kmh, at + 20, 4);
    p.kmh = kmh;
    p.starts_segment = at[24] != 0;
    at += kRoutePointBytes;
  }
  return route;
}

// Renames `path` (and its journal) to "<path>.broken-<local time>", removing its shared-memory
// file; the name gets a number when one of that second exists already.
void SetAside(const std::string& path)
{
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The stamp is year, month and day, a dash, then hour, minute and second in local time.
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string aside = path + ".broken-" + stamp;
  std::error_code ec;
  // Tries the suffixes -2, -3 and onward until a name is free; every filesystem error is swallowed
  // through ec.
  for (int n = 2; fs::exists(aside, ec); ++n)
    aside = path + ".broken-" + stamp + "-" + std::to_string(n);
  fs::rename(path, aside, ec);
  // Moving the WAL file with the database keeps its uncheckpointed changes beside the set-aside
  // copy; the -shm file holds only shared memory and is removed.
  fs::rename(path + "-wal", aside + "-wal", ec);
  fs::remove(path + "-shm", ec);
}

}  // namespace

std::string IndexStore::DefaultFolder()
{
  // XDG_CACHE_HOME counts only when it is absolute; otherwise HOME's .cache is used, or the
  // working folder when HOME is unset or empty.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
    return std::string(cache) + "/tavro-viewer";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.cache/tavro-viewer";
}

IndexStore::~IndexStore() { Close(); }

void IndexStore::Close()
{
  // close_v2 defers the real close while statements are still unfinalized.
  if (m_db)
    sqlite3_close_v2(m_db);
  m_db = nullptr;
}

bool IndexStore::Fail(const char* what)
{
  // Always returns false, so callers write ok || Fail(...) to record the error and yield false in
  // one step.
  m_error = std::string(what) + ": " + (m_db ? sqlite3_errmsg(m_db) : "no database");
  return false;
}

bool IndexStore::Exec(const char* sql)
{
  char* message = nullptr;
  if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
    return true;
  m_error = m_path + ": " + (message ? message : "error");
  // The message from sqlite3_exec is allocated by SQLite and must be freed with sqlite3_free.
  sqlite3_free(message);
  return false;
}

bool IndexStore::Open(const std::string& folder, std::string* note)
{
  Close();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    m_error = folder + ": " + ec.message();
    return false;
  }
  m_path = (fs::path(folder) / kFileName).string();
  // At most two tries. A Broken verdict on the first sets the file aside and opens a fresh one;
  // Failed, or Broken a second time, gives up with m_error set.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int rc = sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      m_error = m_path + ": " + sqlite3_errstr(rc);
      Close();
      return false;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    const Prepared prepared = Prepare();
    if (prepared == Prepared::Ready)
      return true;
    Close();
    if (prepared == Prepared::Failed || attempt > 0)
      return false;
    // The note carries the reason Prepare left in m_error, which Close does not clear.
    if (note)
      *note = m_error + "; set aside and made anew";
    SetAside(m_path);
  }
  return false;
}

IndexStore::Prepared IndexStore::Prepare()
{
  // Records the SQLite message with the path and sorts the code: NOTADB or CORRUPT gives Broken,
  // anything else Failed.
  const auto verdict = [this](int rc, const char* what) {
    Fail(what);
    m_error = m_path + ": " + m_error;
    return Broken(rc) ? Prepared::Broken : Prepared::Failed;
  };
  // The setting is per connection, and the ON DELETE CASCADE clauses need it: deleting a card or a
  // recording then removes its rows below.
  if (!Exec("PRAGMA foreign_keys=ON"))
    return Prepared::Failed;
  std::int64_t application = 0, version = 0, tables = 0;
  {
    Statement s(m_db, "SELECT (SELECT application_id FROM pragma_application_id), "
                      "(SELECT user_version FROM pragma_user_version), (SELECT count(*) FROM sqlite_master)");
    if (!s.Step())
      return verdict(s.rc(), "reading the database");
    application = s.Int(0);
    version = s.Int(1);
    tables = s.Int(2);
  }
  // All three at zero means no one has set up the file yet.
  if (application == 0 && version == 0 && tables == 0) {
    // New: made in one transaction, which another process making it at the same time waits for.
    if (!Exec("BEGIN IMMEDIATE"))
      return Prepared::Failed;
    // Counted again under the write lock, because another process may have built the schema
    // between the read above and BEGIN IMMEDIATE.
    Statement again(m_db, "SELECT count(*) FROM sqlite_master");
    const bool empty = again.Step() && again.Int(0) == 0;
    const std::string pragmas = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                                "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    if (empty && (!Exec(kSchema) || !Exec(pragmas.c_str()))) {
      Exec("ROLLBACK");
      return Prepared::Failed;
    }
    if (!Exec("COMMIT"))
      return Prepared::Failed;
    // Another process built the schema first, so it is checked as an existing index.
    if (!empty)
      return Prepare();
  } else if (application != kApplicationId) {
    m_error = m_path + ": not a TAVRO Viewer index";
    return Prepared::Broken;
  } else if (version != kSchemaVersion) {
    m_error = m_path + ": index version " + std::to_string(version) + ", this program keeps version " +
              std::to_string(kSchemaVersion);
    return Prepared::Broken;
  } else {
    Statement check(m_db, "PRAGMA quick_check");
    if (!check.Step())
      return verdict(check.rc(), "checking the database");
    // quick_check returns the single row ok when it finds nothing wrong, otherwise its first
    // finding.
    if (check.Text(0) != "ok") {
      m_error = m_path + ": damaged (" + check.Text(0) + ")";
      return Prepared::Broken;
    }
  }
  // WAL lets readers continue while one writer commits; synchronous=NORMAL then syncs at
  // checkpoints rather than at each commit.
  Statement wal(m_db, "PRAGMA journal_mode=WAL");
  if (!wal.Step())
    return verdict(wal.rc(), "switching to the WAL journal");
  return Exec("PRAGMA synchronous=NORMAL") ? Prepared::Ready : Prepared::Failed;
}

std::optional<std::int64_t> IndexStore::Card(const std::string& key, const std::string& root)
{
  // With an empty root, an existing card is only looked up.
  if (!root.empty()) {
    // Upsert: a known key keeps its id and only takes the new root.
    Statement add(m_db, "INSERT INTO cards(key, root) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET root=?2");
    if (!add.Bind(1, key).Bind(2, root).Run()) {
      Fail("recording the card");
      return std::nullopt;
    }
  }
  Statement s(m_db, "SELECT id FROM cards WHERE key=?1");
  if (s.Bind(1, key).Step())
    return s.Int(0);
  // No matching row is not an error: the result is nullopt and m_error is left untouched.
  if (s.rc() != SQLITE_DONE)
    Fail("finding the card");
  return std::nullopt;
}

std::optional<IndexStore::CardState> IndexStore::State(std::int64_t card)
{
  // Gives one row with the root, the complete flag, the card's recordings and those with a nonzero
  // state; an unknown id gives no row and fails.
  Statement s(m_db, "SELECT root, complete, (SELECT count(*) FROM recordings WHERE card=?1), "
                    "(SELECT count(*) FROM recordings WHERE card=?1 AND state<>0) FROM cards WHERE id=?1");
  if (!s.Bind(1, card).Step()) {
    Fail("reading the card");
    return std::nullopt;
  }
  return CardState{s.Text(0), s.Int(1) != 0, static_cast<int>(s.Int(2)), static_cast<int>(s.Int(3))};
}

bool IndexStore::SetComplete(std::int64_t card, bool complete)
{
  Statement s(m_db, "UPDATE cards SET complete=?2 WHERE id=?1");
  // The flag is stored as 0 or 1.
  return s.Bind(1, card).Bind(2, std::int64_t{complete}).Run() || Fail("marking the card");
}

bool IndexStore::StoredFiles(std::int64_t card, std::vector<RecordingFile>& files)
{
  files.clear();
  Statement s(m_db, "SELECT path, kind, size, mtime_ns, start FROM recordings WHERE card=?1");
  s.Bind(1, card);
  while (s.Step()) {
    RecordingFile f{s.Text(0), static_cast<RecordingKind>(s.Int(1)), s.Int(2), s.Int(3), std::nullopt};
    if (!s.Null(4))
      f.start = s.Int(4);
    files.push_back(std::move(f));
  }
  return s.rc() == SQLITE_DONE || Fail("reading the stored recordings");
}

bool IndexStore::Put(std::int64_t card, const RecordingSummary& r)
{
  // One write transaction per recording, so a reader sees it with all its events or not at all.
  if (!Exec("BEGIN IMMEDIATE"))
    return false;
  const auto fail = [this](const char* what) {
    Fail(what);
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  };
  {
    // Delete then insert rather than update: the cascade drops the old events with the old row,
    // and the new row gets a fresh id for the events below.
    Statement remove(m_db, "DELETE FROM recordings WHERE card=?1 AND path=?2");
    if (!remove.Bind(1, card).Bind(2, r.file.path).Run())
      return fail("replacing a recording");
  }
  Statement add(m_db,
                "INSERT INTO recordings(card, path, kind, size, mtime_ns, start, state, seconds, cameras, fixes, "
                "min_lat, min_lon, max_lat, max_lon, metres, max_kmh, moving_tenths, moving_kmh_sum, end_kinds, route) "
                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)");
  add.Bind(1, card).Bind(2, r.file.path).Bind(3, std::int64_t{r.file.kind}).Bind(4, r.file.size);
  add.Bind(5, r.file.mtime_ns);
  if (r.file.start)
    add.Bind(6, *r.file.start);
  else
    add.BindNull(6);
  add.Bind(7, static_cast<std::int64_t>(r.state)).Bind(8, r.seconds).Bind(9, std::int64_t{r.cameras});
  add.Bind(10, std::int64_t{r.fixes});
  // An invalid box is stored as four NULLs; ReadSummaries tests only min_lat for NULL.
  if (r.box.valid)
    add.Bind(11, r.box.min_lat).Bind(12, r.box.min_lon).Bind(13, r.box.max_lat).Bind(14, r.box.max_lon);
  else
    add.BindNull(11).BindNull(12).BindNull(13).BindNull(14);
  add.Bind(15, r.metres).Bind(16, r.max_kmh).Bind(17, std::int64_t{r.moving_tenths}).Bind(18, r.moving_kmh_sum);
  add.Bind(19, std::int64_t{r.end_kinds}).BindBlob(20, PackRoute(r.route));
  if (!add.Run())
    return fail("storing a recording");
  // The id of the row just inserted, which the events reference.
  const std::int64_t id = sqlite3_last_insert_rowid(m_db);
  Statement event(m_db, "INSERT INTO events(recording, tick, kind, fix, latitude, longitude, kmh) "
                        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  for (const RecordingEvent& e : r.events) {
    event.Bind(1, id).Bind(2, std::int64_t{e.tick}).Bind(3, static_cast<std::int64_t>(e.kind));
    event.Bind(4, std::int64_t{e.fix}).Bind(5, e.latitude).Bind(6, e.longitude).Bind(7, e.kmh);
    // Reset after each run, because Step will not step a statement that has finished.
    if (!event.Run() || !event.Reset())
      return fail("storing an event");
  }
  // A failed COMMIT rolls back too.
  return Exec("COMMIT") || fail("storing a recording");
}

int IndexStore::Forget(std::int64_t card, const std::vector<RecordingFile>& present)
{
  std::vector<RecordingFile> stored;
  if (!StoredFiles(card, stored))
    return -1;
  // The paths in present form the keep set; an empty present forgets every stored recording of the
  // card.
  std::set<std::string> keep;
  for (const RecordingFile& f : present)
    keep.insert(f.path);
  if (!Exec("BEGIN IMMEDIATE"))
    return -1;
  Statement remove(m_db, "DELETE FROM recordings WHERE card=?1 AND path=?2");
  int removed = 0;
  // All deletes share one transaction: the result is the number removed, or -1 after any failure
  // once the deletes are rolled back.
  for (const RecordingFile& f : stored) {
    if (keep.count(f.path))
      continue;
    if (!remove.Bind(1, card).Bind(2, f.path).Run() || !remove.Reset()) {
      Fail("forgetting a recording");
      sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
      return -1;
    }
    ++removed;
  }
  return Exec("COMMIT") ? removed : -1;
}

bool IndexStore::Summaries(std::int64_t card, std::vector<RecordingSummary>& summaries)
{
  // One read transaction: the recordings and their events as of one moment.
  if (!Exec("BEGIN"))
    return false;
  const bool read = ReadSummaries(card, summaries);
  // The COMMIT only ends the read transaction, so its result is not checked.
  sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
  return read;
}

bool IndexStore::ReadSummaries(std::int64_t card, std::vector<RecordingSummary>& summaries)
{
  summaries.clear();
  Statement s(m_db, "SELECT id, path, kind, size, mtime_ns, start, state, seconds, cameras, fixes, min_lat, min_lon, "
                    "max_lat, max_lon, metres, max_kmh, moving_tenths, moving_kmh_sum, end_kinds, route "
                    "FROM recordings WHERE card=?1 ORDER BY id");
  s.Bind(1, card);
  std::vector<std::int64_t> ids;
  while (s.Step()) {
    RecordingSummary r;
    ids.push_back(s.Int(0));
    r.file = {s.Text(1), static_cast<RecordingKind>(s.Int(2)), s.Int(3), s.Int(4), std::nullopt};
    if (!s.Null(5))
      r.file.start = s.Int(5);
    r.state = static_cast<SummaryState>(s.Int(6));
    r.seconds = s.Real(7);
    r.cameras = static_cast<int>(s.Int(8));
    r.fixes = static_cast<int>(s.Int(9));
    if (!s.Null(10))
      r.box = {s.Real(10), s.Real(11), s.Real(12), s.Real(13), true};
    r.metres = s.Real(14);
    r.max_kmh = s.Real(15);
    r.moving_tenths = static_cast<int>(s.Int(16));
    r.moving_kmh_sum = s.Real(17);
    r.end_kinds = static_cast<std::uint32_t>(s.Int(18));
    r.route = UnpackRoute(s.Blob(19));
    summaries.push_back(std::move(r));
  }
  if (s.rc() != SQLITE_DONE)
    return Fail("reading the index");
  // Events of the whole card in one query, in the recordings' order (ids ascending).
  Statement e(m_db, "SELECT e.recording, e.tick, e.kind, e.fix, e.latitude, e.longitude, e.kmh FROM events e "
                    "JOIN recordings r ON r.id=e.recording WHERE r.card=?1 ORDER BY e.recording, e.rowid");
  // Events are ordered by recording id and then by insertion, which is the order Put stored them
  // in.
  e.Bind(1, card);
  std::size_t at = 0;
  while (e.Step()) {
    // Merge walk: both lists ascend by recording id, so at only moves forward. With ids 3, 7 and
    // 9, an event of recording 7 moves at from 0 to 1; within the read transaction every event's
    // recording is among ids.
    while (at < ids.size() && ids[at] < e.Int(0))
      ++at;
    if (at == ids.size())
      break;
    summaries[at].events.push_back({static_cast<std::int32_t>(e.Int(1)), static_cast<EventKind>(e.Int(2)),
                                    e.Int(3) != 0, e.Real(4), e.Real(5), e.Real(6)});
  }
  // ROW is accepted because the loop above can stop before the last row.
  return e.rc() == SQLITE_DONE || e.rc() == SQLITE_ROW || Fail("reading the events");
}
