// The index database: a file that is not one, or not of this schema, is set aside and the
// index is built again; the cache folder's default.
#include "IndexFixture.h"

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>

namespace indextest {
namespace {

namespace fs = std::filesystem;

void Sql(const std::string& path, const std::string& sql)
{
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

std::vector<std::string> SetAside(const fs::path& folder)
{
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with("index.sqlite3.broken-"))
      names.push_back(e.path().filename().string());
  return names;
}

TEST_F(IndexFixture, BrokenDatabaseIsSetAsideAndRebuilt)
{
  const struct {
    const char* what;
    std::function<void(const std::string&)> spoil;
  } cases[] = {
      {"garbage bytes", [](const std::string& path) { std::ofstream(path, std::ios::trunc) << std::string(5000, '\x5a'); }},
      {"another program's database",
       [](const std::string& path) {
         fs::remove(path);
         fs::remove(path + "-wal");
         Sql(path, "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('mine');");
       }},
      {"a later schema version", [](const std::string& path) { Sql(path, "PRAGMA user_version=2"); }},
      {"a damaged page",
       [](const std::string& path) {
         Sql(path, "PRAGMA wal_checkpoint(TRUNCATE)");
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(4096 + 8);  // inside the second page, past its header
         file << std::string(64, '\xff');
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(store_);
    ASSERT_TRUE(Index(card_.string()).complete);
    const std::string path = store_ + "/" + IndexStore::kFileName;
    c.spoil(path);

    IndexStore store;
    std::string note;
    ASSERT_TRUE(store.Open(store_, &note)) << store.error();
    EXPECT_NE(note.find("set aside"), std::string::npos) << note;
    EXPECT_EQ(SetAside(store_).size(), 1u);
    EXPECT_FALSE(store.Card(CardKeyOf(card_.string())));  // a new, empty index
    int scans = 0;
    const IndexReport report = Index(card_.string(), &scans);
    EXPECT_TRUE(report.complete) << report.error;
    EXPECT_EQ(scans, 8);
    EXPECT_EQ(Overview(card_.string()).drives().size(), 3u);
  }
}

TEST_F(IndexFixture, SoundDatabaseIsKeptAndSharedBetweenConnections)
{
  ASSERT_TRUE(Index(card_.string()).complete);
  IndexStore reader;
  std::string note;
  ASSERT_TRUE(reader.Open(store_, &note));
  EXPECT_EQ(note, "");
  EXPECT_TRUE(SetAside(store_).empty());
  // A reader holding the database open does not keep the indexer from writing.
  const auto card = reader.Card(CardKeyOf(card_.string()));
  ASSERT_TRUE(card);
  std::vector<RecordingSummary> summaries;
  ASSERT_TRUE(reader.Summaries(*card, summaries));
  EXPECT_EQ(summaries.size(), 8u);
  const std::string root = CopyCard();
  EXPECT_TRUE(Index(root).complete);
  const auto state = reader.State(*card);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->complete);
  EXPECT_EQ(state->recordings, 8);
  // The copy is another card (another folder on a filesystem without a label).
  EXPECT_NE(CardKeyOf(root), CardKeyOf(card_.string()));
}

TEST(IndexStoreFolder, CacheFolderFollowsXdgCacheHome)
{
  const char* saved = std::getenv("XDG_CACHE_HOME");
  const std::string before = saved ? saved : "";
  ::setenv("XDG_CACHE_HOME", "/tmp/some-cache", 1);
  EXPECT_EQ(IndexStore::DefaultFolder(), "/tmp/some-cache/tavro-viewer");
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(IndexStore::DefaultFolder(), std::string(std::getenv("HOME")) + "/.cache/tavro-viewer");
  if (saved)
    ::setenv("XDG_CACHE_HOME", before.c_str(), 1);
}

}  // namespace
}  // namespace indextest

namespace indextest {
namespace {

// A card is known by its filesystem's label and UUID wherever it is mounted; a folder on a
// filesystem without either by its real path.
TEST_F(IndexFixture, CardKeyFollowsTheFilesystemNotTheMountPoint)
{
  const fs::path mnt = dir_ / "mnt", other = dir_ / "other";
  fs::create_directories(mnt / "ory_rec");
  fs::create_directories(other);
  fs::create_directories(dir_ / "by-label");
  fs::create_directories(dir_ / "by-uuid");
  fs::create_symlink("/dev/sdz1", dir_ / "by-label" / "VRAN-3");
  fs::create_symlink("/dev/sdz1", dir_ / "by-uuid" / "1234-ABCD");
  const auto table = [&](const fs::path& point, const std::string& source) {
    std::ofstream(dir_ / "mountinfo") << "26 1 8:1 / / rw - tmpfs none rw\n"
                                      << "36 26 8:17 / " << point.string() << " rw,relatime - vfat " << source
                                      << " rw\n";
    return MountTable((dir_ / "mountinfo").string(), (dir_ / "by-label").string(), (dir_ / "by-uuid").string());
  };
  const MountTable card = table(mnt, "/dev/sdz1");
  EXPECT_EQ(CardKeyOf(mnt.string(), card), "label=VRAN-3 uuid=1234-ABCD folder=/");
  EXPECT_EQ(CardKeyOf((mnt / "ory_rec").string(), card), "label=VRAN-3 uuid=1234-ABCD folder=/ory_rec");
  EXPECT_EQ(CardKeyOf(other.string(), card), "path=" + fs::canonical(other).string());
  // The same card mounted elsewhere; another device at the first place.
  EXPECT_EQ(CardKeyOf(other.string(), table(other, "/dev/sdz1")), "label=VRAN-3 uuid=1234-ABCD folder=/");
  EXPECT_EQ(CardKeyOf(mnt.string(), table(mnt, "/dev/sdy1")), "path=" + fs::canonical(mnt).string());
}

}  // namespace
}  // namespace indextest
