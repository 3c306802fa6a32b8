// Database over the real stores: missing-key values, key names, counters, the profile
// picture, day texts and the password that never reaches the disk in clear.
#include "services/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/store/sodium_credentials.h"
#include "platform/store/sqlite_preferences.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using DB = Database;

// Binary mode keeps the bytes as they are on disk, which the password search depends on. A file
// that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The quotes keep a stored empty text, shown as "", apart from an absent value, shown as (no
// value).
std::string Show(const std::optional<std::string>& v) {
  return v ? "\"" + *v + "\"" : "(no value)";
}

// mkdtemp fills in the six X characters in place, so the pattern must be a writable string, and
// the same string is then the path of the new directory. The caller removes it.
fs::path MakeTempDir() {
  std::string pattern = (fs::path(::testing::TempDir()) / "velmora-db-XXXXXX").string();
  EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
  return pattern;
}

// A fresh in-memory store with a credential store beside it, attached to Database.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    Fresh();
  }
  // Starts over with empty stores (the key file in dir_ stays).
  void Fresh() {
    // Database holds plain pointers to the stores, so it is detached before either of them is
    // destroyed.
    DB::Attach(nullptr, nullptr);
    // The credential store was built on a reference to *prefs_, so it has to go before the
    // assignment below destroys the old preferences store.
    credentials_.reset();
    prefs_ = SqlitePreferencesStore::OpenInMemory();
    credentials_ = std::make_unique<SodiumCredentialStore>(*prefs_, dir_);
    DB::Attach(prefs_.get(), credentials_.get());
  }
  // The order matters: detach first, then drop the credential store, then the preferences store it
  // refers to. currentUserId is put back because a test may have pointed it at a string local to
  // its body. The error_code overload keeps a failed cleanup from throwing.
  void TearDown() override {
    DB::Attach(nullptr, nullptr);
    DB::currentUserId = savedUser_;
    credentials_.reset();
    prefs_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
  std::unique_ptr<SqlitePreferencesStore> prefs_;
  std::unique_ptr<SodiumCredentialStore> credentials_;
  // Read when the fixture is constructed, so it holds the pointer from before the test body could
  // change it.
  const std::string* savedUser_ = DB::currentUserId;
};

// Every reading operation, shown as text so that one table covers all of them.
struct Reader {
  // Also the lookup key in kFreshInstall and the value that Writer::reader refers to, so the
  // spelling must match in all three tables.
  const char* name;
  // The readers of global values ignore the user argument; it is there so that one loop can call
  // both kinds.
  std::function<std::string(const std::string& user)> read;
};

// Built at the first call and kept for the whole run. The number formatter n is captured by copy
// because the stored lambdas outlive the call that creates them.
const std::vector<Reader>& Readers() {
  auto n = [](int32_t v) { return std::to_string(v); };
  static const std::vector<Reader> readers = {
      {"GetPlayerCoins", [n](auto& u) { return n(DB::GetPlayerCoins(u)); }},
      {"GetPlayerDisplayName", [](auto& u) { return DB::GetPlayerDisplayName(u); }},
      {"GetPlayerCountryName", [](auto& u) { return Show(DB::GetPlayerCountryName(u)); }},
      {"GetPlayerDisplayImagePath", [](auto& u) { return Show(DB::GetPlayerDisplayImagePath(u)); }},
      {"GetDisplayImageUplaodId", [](auto& u) { return DB::GetDisplayImageUplaodId(u); }},
      {"GetDate", [](auto& u) { return DB::GetDate(u); }},
      {"GetAdDate", [](auto& u) { return DB::GetAdDate(u); }},
      {"GetSpinAdDate", [](auto& u) { return DB::GetSpinAdDate(u); }},
      {"GetDailyBonusDate", [](auto& u) { return DB::GetDailyBonusDate(u); }},
      {"GetDailyBonusCoins", [n](auto& u) { return n(DB::GetDailyBonusCoins(u)); }},
      {"GetSystemHour", [n](auto& u) { return n(DB::GetSystemHour(u)); }},
      {"GetSystemMinutes", [n](auto& u) { return n(DB::GetSystemMinutes(u)); }},
      {"GetSystemSeconds", [n](auto& u) { return n(DB::GetSystemSeconds(u)); }},
      {"getVsComputerWins", [n](auto& u) { return n(DB::getVsComputerWins(u)); }},
      {"getVsComputerLoses", [n](auto& u) { return n(DB::getVsComputerLoses(u)); }},
      {"getVsMultiplayerWins", [n](auto& u) { return n(DB::getVsMultiplayerWins(u)); }},
      {"getVsMultiplayerLoses", [n](auto& u) { return n(DB::getVsMultiplayerLoses(u)); }},
      {"getVsComputerWinsSAL", [n](auto& u) { return n(DB::getVsComputerWinsSAL(u)); }},
      {"getVsComputerLosesSAL", [n](auto& u) { return n(DB::getVsComputerLosesSAL(u)); }},
      {"getVsMultiplayerWinsSAL", [n](auto& u) { return n(DB::getVsMultiplayerWinsSAL(u)); }},
      {"getVsMultiplayerLosesSAL", [n](auto& u) { return n(DB::getVsMultiplayerLosesSAL(u)); }},
      {"GetSoundStatus", [](auto&) { return DB::GetSoundStatus(); }},
      {"GetMusicStatus", [](auto&) { return DB::GetMusicStatus(); }},
      {"GetLoginStatus", [](auto&) { return DB::GetLoginStatus(); }},
      {"GetUserName", [](auto&) { return DB::GetUserName(); }},
      {"GetPassword", [](auto&) { return DB::GetPassword(); }},
      {"GetDisplayName", [](auto&) { return DB::GetDisplayName(); }},
  };
  return readers;
}

// Throws on an unknown name, so a misspelt reader in kWriters fails the test that uses it instead
// of being skipped.
const Reader& ReaderNamed(const std::string& name) {
  for (const Reader& r : Readers())
    if (name == r.name) return r;
  throw std::logic_error("no reader " + name);
}

// What each reader shows when its key is absent. The time fields give -1 because 0 is a real hour,
// minute or second, while a missing date is the text "0", which DayText must therefore never
// produce. The two "(no value)" entries come from Show and stand for an empty optional.
const std::map<std::string, std::string> kFreshInstall = {
    {"GetPlayerCoins", "5000"},
    {"GetPlayerDisplayName", "Guest Player"},
    {"GetPlayerCountryName", "(no value)"},
    {"GetPlayerDisplayImagePath", "(no value)"},
    {"GetDisplayImageUplaodId", "0"},
    {"GetDate", "0"},
    {"GetAdDate", "0"},
    {"GetSpinAdDate", "0"},
    {"GetDailyBonusDate", "0"},
    {"GetDailyBonusCoins", "0"},
    {"GetSystemHour", "-1"},
    {"GetSystemMinutes", "-1"},
    {"GetSystemSeconds", "-1"},
    {"getVsComputerWins", "0"},
    {"getVsComputerLoses", "0"},
    {"getVsMultiplayerWins", "0"},
    {"getVsMultiplayerLoses", "0"},
    {"getVsComputerWinsSAL", "0"},
    {"getVsComputerLosesSAL", "0"},
    {"getVsMultiplayerWinsSAL", "0"},
    {"getVsMultiplayerLosesSAL", "0"},
    {"GetSoundStatus", "0"},
    {"GetMusicStatus", "0"},
    {"GetLoginStatus", ""},
    {"GetUserName", ""},
    {"GetPassword", ""},
    {"GetDisplayName", ""},
};

TEST_F(DatabaseTest, AFreshInstallReadsTheMissingKeyValues) {
  // at() below already fails for a reader without an entry; comparing the sizes also catches an
  // entry that has no reader.
  ASSERT_EQ(Readers().size(), kFreshInstall.size());
  for (const char* user : {"", "u42"}) {
    for (const Reader& r : Readers()) EXPECT_EQ(r.read(user), kFreshInstall.at(r.name)) << r.name << " for " << user;
  }
  // Tested apart from the table because it takes a texture and returns a sprite instead of a value
  // that shows as text.
  EXPECT_FALSE(DB::GetPlayerDisplayImage(Texture{"mem:avatar", 64, 64}));
  EXPECT_TRUE(prefs_->Keys().empty()) << "reading created keys";

  // With no store attached at all the same values come back, and writes go nowhere.
  DB::Attach(nullptr, nullptr);
  // The fixture still owns prefs_ after the detach, so the checks below can look into the store
  // directly and see that none of these writes arrived.
  DB::SetPlayerCoins("", 1);
  DB::SetPassword("x");
  DB::setVsComputerWins("");
  for (const Reader& r : Readers()) EXPECT_EQ(r.read(""), kFreshInstall.at(r.name)) << r.name << " detached";
  EXPECT_TRUE(prefs_->Keys().empty());
  // Keys() does not list credentials, so the password needs a check of its own.
  EXPECT_FALSE(prefs_->GetCredential("velmoraPassword"));
}

// Every writing operation with the one key it must write, and the reader that must see it.
struct Writer {
  const char* name;
  std::function<void(const std::string& user)> write;
  const char* key;  // suffix for per-user values, full name for global ones
  bool perUser;
  // The other readers must still show their fresh-install values after the write.
  const char* reader;  // name in Readers()
  std::string shown;   // what the reader shows afterwards
};

// SetPassword has no row because a credential does not appear in Keys(), so the one-key check
// could not hold for it. The key names are irregular, for example vsComputerWins0 beside
// vsComputerLoses, and are spelled out here on purpose: renaming one in Database would make values
// already stored under the old name read as missing. Counter rows show "1" because each starts
// from a missing key, which counts as 0.
const std::vector<Writer> kWriters = {
    {"SetPlayerCoins", [](auto& u) { DB::SetPlayerCoins(u, 120); }, "coins", true, "GetPlayerCoins", "120"},
    {"SetPlayerDisplayImagePath", [](auto& u) { DB::SetPlayerDisplayImagePath(u, "pic.png"); }, "displayImage", true,
     "GetPlayerDisplayImagePath", "\"pic.png\""},
    {"SetDsiplayImageUploadId", [](auto& u) { DB::SetDsiplayImageUploadId(u, "up-9"); }, "uploadId", true,
     "GetDisplayImageUplaodId", "up-9"},
    {"SetDate", [](auto& u) { DB::SetDate(u, "2026-12-22"); }, "savedDate", true, "GetDate", "2026-12-22"},
    {"SetAdDate", [](auto& u) { DB::SetAdDate(u, "2026-12-23"); }, "savedAdDate", true, "GetAdDate", "2026-12-23"},
    {"SetSpinAdDate", [](auto& u) { DB::SetSpinAdDate(u, "2026-12-24"); }, "savedSpinAdDate", true, "GetSpinAdDate",
     "2026-12-24"},
    {"SetDailyBonusDate", [](auto& u) { DB::SetDailyBonusDate(u, "22"); }, "savedDailyBonusDate", true,
     "GetDailyBonusDate", "22"},
    {"SetDailyBonusCoins", [](auto& u) { DB::SetDailyBonusCoins(u, 300); }, "savedDailyBonusCoins", true,
     "GetDailyBonusCoins", "300"},
    {"SetSystemHour", [](auto& u) { DB::SetSystemHour(u, 19); }, "systemHour", true, "GetSystemHour", "19"},
    {"SetSystemMinutes", [](auto& u) { DB::SetSystemMinutes(u, 59); }, "systemMinutes", true, "GetSystemMinutes", "59"},
    {"SetSystemSeconds", [](auto& u) { DB::SetSystemSeconds(u, 12); }, "systemSeconds", true, "GetSystemSeconds", "12"},
    {"setVsComputerWins", [](auto& u) { DB::setVsComputerWins(u); }, "vsComputerWins0", true, "getVsComputerWins", "1"},
    {"setVsComputerLoses", [](auto& u) { DB::setVsComputerLoses(u); }, "vsComputerLoses", true, "getVsComputerLoses",
     "1"},
    {"setVsMultiplayerWins", [](auto& u) { DB::setVsMultiplayerWins(u); }, "vsMultiplayerWins0", true,
     "getVsMultiplayerWins", "1"},
    {"setVsMultiplayerLoses", [](auto& u) { DB::setVsMultiplayerLoses(u); }, "vsMultiplayerLoses0", true,
     "getVsMultiplayerLoses", "1"},
    {"setVsComputerWinsSAL", [](auto& u) { DB::setVsComputerWinsSAL(u); }, "vsComputerWinsSAL", true,
     "getVsComputerWinsSAL", "1"},
    {"setVsComputerLosesSAL", [](auto& u) { DB::setVsComputerLosesSAL(u); }, "vsComputerLosesSAL", true,
     "getVsComputerLosesSAL", "1"},
    {"setVsMultiplayerWinsSAL", [](auto& u) { DB::setVsMultiplayerWinsSAL(u); }, "vsMultiplayerWinsSAL", true,
     "getVsMultiplayerWinsSAL", "1"},
    {"setVsMultiplayerLosesSAL", [](auto& u) { DB::setVsMultiplayerLosesSAL(u); }, "vsMultiplayerLosesSAL", true,
     "getVsMultiplayerLosesSAL", "1"},
    {"SetSoundStatus", [](auto&) { DB::SetSoundStatus("SoundPlayingFalse"); }, "velmoraSoundStatus", false,
     "GetSoundStatus", "SoundPlayingFalse"},
    {"SetMusicStatus", [](auto&) { DB::SetMusicStatus("MusicPlayingTrue"); }, "velmoraMusicStatus", false,
     "GetMusicStatus", "MusicPlayingTrue"},
    {"SetLoginStatus", [](auto&) { DB::SetLoginStatus("LoggedIn"); }, "velmoraLoginStatus", false, "GetLoginStatus",
     "LoggedIn"},
    {"SetUserName", [](auto&) { DB::SetUserName("asha"); }, "velmoraUserName", false, "GetUserName", "asha"},
    {"SetDisplayName", [](auto&) { DB::SetDisplayName("Asha"); }, "velmoraDisplayName", false, "GetDisplayName",
     "Asha"},
};

// For the user "u42", SetPlayerCoins must create only "u42coins", and GetPlayerCoins must then
// show 120 while the other readers keep their fresh values. A global writer such as SetSoundStatus
// must create "velmoraSoundStatus" whichever user is passed.
TEST_F(DatabaseTest, EachWriteTouchesExactlyItsOwnKey) {
  for (const std::string user : {"", "u42"}) {
    for (const Writer& w : kWriters) {
      SCOPED_TRACE(std::string(w.name) + " for \"" + user + "\"");
      // Each writer needs an empty store, or keys from the previous row would appear in Keys().
      Fresh();
      w.write(user);
      const std::string key = (w.perUser ? user : "") + w.key;
      EXPECT_EQ(prefs_->Keys(), std::vector<std::string>{key});
      for (const Reader& r : Readers()) {
        // One side is made a std::string so that the texts are compared; two const char pointers
        // would compare addresses.
        const std::string expected = r.name == std::string(w.reader) ? w.shown : kFreshInstall.at(r.name);
        EXPECT_EQ(r.read(user), expected) << r.name;
      }
      // Another user's prefix does not see a per-user value.
      if (w.perUser) {
        // With the empty user this asks for the prefix "x", so "xcoins" must read as missing
        // although "coins" is stored.
        EXPECT_EQ(ReaderNamed(w.reader).read(user + "x"), kFreshInstall.at(w.reader));
      }
    }
  }
}

// The presence of a key decides, not whether its value is zero or empty. The exceptions are
// numbers outside the range a field accepts, which read as missing.
TEST_F(DatabaseTest, AStoredValueWinsOverTheDefaultEvenWhenItLooksEmpty) {
  DB::SetPlayerCoins("", 0);
  DB::SetSystemHour("", -1);
  DB::SetSystemMinutes("", 0);
  DB::SetDailyBonusCoins("", -5);
  DB::SetDate("", "");
  DB::SetSoundStatus("");
  // The prefix "p" keeps these three values apart from the ones written above under the empty
  // prefix.
  DB::setPlayerDataInLocalDatabase("", "", 0, "p");
  EXPECT_EQ(DB::GetPlayerCoins(""), 0);
  EXPECT_EQ(DB::GetSystemHour(""), -1);
  EXPECT_EQ(DB::GetSystemMinutes(""), 0);
  EXPECT_EQ(DB::GetDailyBonusCoins(""), 0);  // the game never pays a negative bonus: read as missing
  EXPECT_EQ(DB::GetDate(""), "");
  EXPECT_EQ(DB::GetSoundStatus(), "");
  EXPECT_EQ(DB::GetPlayerDisplayName("p"), "");
  // An empty optional would mean that no country was stored; an optional holding "" means that an
  // empty one was.
  EXPECT_EQ(DB::GetPlayerCountryName("p"), std::optional<std::string>(""));
  EXPECT_EQ(DB::GetPlayerCoins("p"), 0);
  DB::SetPlayerCoins("", INT32_MIN);
  EXPECT_EQ(DB::GetPlayerCoins(""), 5000);  // a negative balance is none the game wrote: missing
}

TEST_F(DatabaseTest, CountersAddOneEachAndStayApart) {
  // Two calls must raise one key to 2, not create a second key or store 1 again.
  DB::setVsComputerLoses("");
  DB::setVsComputerLoses("");
  EXPECT_EQ(prefs_->Keys(), std::vector<std::string>{"vsComputerLoses"});
  EXPECT_EQ(prefs_->GetInt("vsComputerLoses"), 2);

  // Counter k is added to k + 1 times; each reader must see its own count only.
  std::vector<const Writer*> counters;
  // rfind with position 0 tests for a prefix, so this picks the counter rows out of kWriters.
  for (const Writer& w : kWriters)
    if (std::string(w.name).rfind("setVs", 0) == 0) counters.push_back(&w);
  // Without this check, a renamed setter could drop out of the filter and the loops below would
  // still pass.
  ASSERT_EQ(counters.size(), 8u);
  Fresh();
  // The totals run from 1 to 8, so no two counters end alike. If the first two shared a key, for
  // instance, both would read 3 instead of 1 and 2.
  for (size_t k = 0; k < counters.size(); ++k)
    for (size_t times = 0; times <= k; ++times) counters[k]->write("");
  for (size_t k = 0; k < counters.size(); ++k) {
    EXPECT_EQ(ReaderNamed(counters[k]->reader).read(""), std::to_string(k + 1)) << counters[k]->reader;
  }

  // A counter goes on from what is stored.
  prefs_->SetInt("vsMultiplayerWinsSAL", 41);
  // The setter reads the stored 41, adds one and writes 42 back; it keeps no count of its own.
  DB::setVsMultiplayerWinsSAL("");
  EXPECT_EQ(DB::getVsMultiplayerWinsSAL(""), 42);
}

// Records the calls that reach the store, in order.
class RecordingStore : public IPreferencesStore {
 public:
  // The "text" and "int" tags make a value written with the wrong type visible in the comparison.
  void SetString(const std::string& key, const std::string& value) override {
    calls.push_back("text " + key + "=" + value);
  }
  void SetInt(const std::string& key, int32_t value) override {
    calls.push_back("int " + key + "=" + std::to_string(value));
  }
  // The reading side reports an empty store, so what Database writes here cannot depend on earlier
  // calls.
  std::string GetString(const std::string&) const override { return {}; }
  int32_t GetInt(const std::string&) const override { return 0; }
  bool HasKey(const std::string&) const override { return false; }
  std::optional<std::string> FindString(const std::string&) const override { return std::nullopt; }
  std::optional<int32_t> FindInt(const std::string&) const override { return std::nullopt; }
  // Runs the body at once, so writes made inside a transaction are recorded in their order too.
  // Nothing is rolled back: recorded calls stay even if the body returns false.
  bool Transact(const std::function<bool()>& body) override { return body(); }
  std::vector<std::string> calls;
};

TEST_F(DatabaseTest, PlayerDataTakesThePrefixLastAndWritesNameCountryCoins) {
  RecordingStore recorder;
  DB::Attach(&recorder, nullptr);
  DB::setPlayerDataInLocalDatabase("Asha", "India", 700, "u1");
  // A missing country is still written, as an empty text, so a country left from earlier data
  // under that prefix does not survive.
  DB::setPlayerDataInLocalDatabase("Ravi", std::nullopt, 650, "");
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"text u1playerName=Asha", "text u1countryName=India", "int u1coins=700",
                                      "text playerName=Ravi", "text countryName=", "int coins=650"}));

  // The real stores take the place of the recorder, which ends with this test body, and show that
  // the three values can be read back.
  DB::Attach(prefs_.get(), credentials_.get());
  DB::setPlayerDataInLocalDatabase("Asha", std::nullopt, 700, "");
  EXPECT_EQ(DB::GetPlayerDisplayName(""), "Asha");
  EXPECT_EQ(DB::GetPlayerCoins(""), 700);
  EXPECT_EQ(DB::GetPlayerCountryName("").value_or(""), "");
}

// A sprite needs two things: a stored image path for the current user and a texture that is not
// empty. The text of the path does not matter, only that the key is there.
TEST_F(DatabaseTest, TheProfilePictureIsTheWholeTextureOfTheCurrentUser) {
  const Texture texture{"mem:profile", 256, 128};
  EXPECT_FALSE(DB::GetPlayerDisplayImage(texture));

  DB::SetPlayerDisplayImagePath("", "whatever was stored");
  std::optional<Sprite> sprite = DB::GetPlayerDisplayImage(texture);
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->texture, "mem:profile");
  EXPECT_EQ(sprite->x, 0);
  EXPECT_EQ(sprite->y, 0);
  EXPECT_EQ(sprite->width, 256);
  EXPECT_EQ(sprite->height, 128);
  // The pivot is a fraction of the size: 0.5 of 256 is 128, and 0.5 of 128 is 64.
  EXPECT_EQ(sprite->pivot.x * sprite->width, 128);  // the centre, in pixels
  EXPECT_EQ(sprite->pivot.y * sprite->height, 64);
  EXPECT_EQ(sprite->pixelsPerUnit, 100);
  // The path is still stored here, so it is the empty texture alone that prevents a sprite.
  EXPECT_FALSE(DB::GetPlayerDisplayImage(Texture{}));

  // The current user decides, not a caller's prefix.
  const std::string other = "u7";
  // currentUserId is a pointer, so the string must outlive its use. It is set to null further down
  // and restored in TearDown.
  DB::currentUserId = &other;
  EXPECT_FALSE(DB::GetPlayerDisplayImage(texture));
  DB::SetPlayerDisplayImagePath("u7", "");  // present, even if empty
  EXPECT_TRUE(DB::GetPlayerDisplayImage(texture));
  DB::currentUserId = nullptr;  // counts as the empty prefix
  // This finds the path stored under the empty prefix near the start of the test.
  EXPECT_TRUE(DB::GetPlayerDisplayImage(texture));

  EXPECT_EQ(DB::LoadCountryImage("India").texture, "Sprites/Flags/India");
  const auto keysBefore = prefs_->Keys();
  // The upload leaves the set of stored keys unchanged.
  DB::UploadDisplayImageInGameSpark({0x89, 'P', 'N', 'G'});
  EXPECT_EQ(prefs_->Keys(), keysBefore);
}

TEST(DatabaseDayText, IsTheIsoDateAndIgnoresTheTimeOfDay) {
  EXPECT_EQ(DB::DayText({2026, 12, 22, 19, 59, 12}), "2026-12-22");
  // Month and day are padded to two digits, so January 5 gives "01-05".
  EXPECT_EQ(DB::DayText({2027, 1, 5, 0, 0, 0}), "2027-01-05");
  EXPECT_EQ(DB::DayText({2026, 12, 22, 0, 0, 0}), DB::DayText({2026, 12, 22, 23, 59, 59}));
  // The second to fourth days each differ from the first in one field: day, month or year. January
  // 2 and February 1 would give the same text if month and day were mixed up.
  const LocalDateTime days[] = {{2026, 12, 22}, {2026, 12, 23}, {2026, 11, 22},
                                {2025, 12, 22}, {2026, 1, 2},   {2026, 2, 1}};
  for (const auto& a : days) {
    // "0" is what the date readers return for a missing key, so a real day must not look like it.
    EXPECT_NE(DB::DayText(a), "0");
    for (const auto& b : days) {
      // Comparing addresses skips only the pairing of an entry with itself.
      if (&a != &b) {
        EXPECT_NE(DB::DayText(a), DB::DayText(b));
      }
    }
  }
}

// Uses a store on disk instead of the fixture's in-memory one, since the files themselves are
// searched.
TEST(DatabasePassword, NeverReachesTheDiskInClear) {
  const fs::path dir = MakeTempDir();
  const std::string password = "Zq7-velmora-S3cret!-91";
  // Joins the contents of each file in the directory, so the write-ahead log and the key file are
  // searched as well as the database.
  auto onDisk = [&]() {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir)) all += ReadFile(e.path());
    return all;
  };
  {
    auto prefs = SqlitePreferencesStore::Open(dir / "preferences.db", nullptr);
    SodiumCredentialStore credentials(*prefs, dir);
    DB::Attach(prefs.get(), &credentials);
    DB::SetPassword(password);
    EXPECT_EQ(DB::GetPassword(), password);
    EXPECT_TRUE(prefs->Keys().empty());
    ASSERT_TRUE(fs::exists(dir / "preferences.db-wal"));  // the write is in the log right now
    const std::string bytes = onDisk();
    // The sealed text must be found in the same bytes. This shows that the search covers the place
    // where the password was written, so not finding the clear text means something.
    EXPECT_NE(bytes.find(*prefs->GetCredential("velmoraPassword")), std::string::npos);
    EXPECT_EQ(bytes.find(password), std::string::npos);
    // Detaching comes before the end of the block, where the credential store and then the
    // preferences store are destroyed.
    DB::Attach(nullptr, nullptr);
  }
  // SQLite moves the log into the database when the last connection closes, so the bytes now lie
  // in a different file and are searched again.
  EXPECT_EQ(onDisk().find(password), std::string::npos);  // after the log is folded into the file
  EXPECT_EQ(onDisk().find("S3cret"), std::string::npos);
  {
    // New store objects over the same directory stand for a restart: the password can be opened
    // only with what the first block left on disk.
    auto prefs = SqlitePreferencesStore::Open(dir / "preferences.db", nullptr);
    SodiumCredentialStore credentials(*prefs, dir);
    DB::Attach(prefs.get(), &credentials);
    EXPECT_EQ(DB::GetPassword(), password);  // the next run opens it again
    DB::Attach(nullptr, nullptr);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST_F(DatabaseTest, ADamagedStoredPasswordReadsAsEmpty) {
  DB::SetPassword("correct horse");
  const std::string good = *prefs_->GetCredential("velmoraPassword");
  std::string flipped = good;
  // Choosing between A and B guarantees a real change that is still valid Base64, so the decoding
  // succeeds and the seal has to notice it.
  flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
  // This is properly sealed with the same key but under another name. Reading it as the password
  // must still fail, so a sealed value cannot be moved from one name to another.
  credentials_->Store("velmoraUserName", "another secret");
  const std::string otherName = *prefs_->GetCredential("velmoraUserName");

  // The cases fail at different stages: some are not valid Base64, some decode to too few bytes,
  // and some decode well but do not open. "AAAA" is only three bytes, and the first 32 characters
  // are 24 bytes. The huge entry is 1,048,576 characters long.
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"empty", ""},
      {"not Base64", "!!!! not base64 ✓ \x01\xff"},
      {"Base64 of too little", "AAAA"},
      {"right length, zero bytes", std::string(good.size() - 4, 'A') + "AA=="},
      {"one character changed", flipped},
      {"cut short", good.substr(0, good.size() - 4)},
      {"only the nonce", good.substr(0, 32)},
      {"trailing garbage", good + "===="},
      {"trailing text", good + "Zm9v"},
      {"sealed for another name", otherName},
      {"huge", std::string(1 << 20, '/')},
  };
  for (const auto& [what, text] : damaged) {
    // Asserted because, if the damaged text were not stored, the read below would test the value
    // from the previous round.
    ASSERT_TRUE(prefs_->SetCredential("velmoraPassword", text)) << what;
    EXPECT_EQ(DB::GetPassword(), "") << what;
  }
  // Reading the good text again shows that the empty results came from the damaged texts and not
  // from a lost key or a broken store.
  ASSERT_TRUE(prefs_->SetCredential("velmoraPassword", good));
  EXPECT_EQ(DB::GetPassword(), "correct horse");
}

// --- Values the game could never have written ---

TEST_F(DatabaseTest, ValuesTheGameNeverWroteReadAsMissingAndThePlayerIsToldOnce) {
  struct Case {
    const char* what;
    // Raw SQL goes around the typed setters, which could not write most of these rows. The columns
    // are the key, a kind (1 for text, 2 for integer), the text value and the integer value.
    // SQLite accepts a word, a real number or a blob in the integer column.
    const char* sql;  // plants the value
    std::function<std::string()> read;
    std::string expected;  // what the read gives: the missing-key value
    std::string told;
  };
  auto coins = [] { return std::to_string(DB::GetPlayerCoins("")); };
  const std::string coinsTold = "Some saved data was not valid and reads as new: your coins.";
  // The limits are tested just past their edge: 2147483648 is one more than INT32_MAX, -1 is the
  // first negative balance, and 24 is one past the last hour, 23.
  const Case cases[] = {
      {"coins as text", "INSERT INTO preferences VALUES ('coins', 1, '1200', NULL)", coins, "5000", coinsTold},
      {"coins as a word", "INSERT INTO preferences VALUES ('coins', 2, NULL, 'lots')", coins, "5000", coinsTold},
      {"coins as a real number", "INSERT INTO preferences VALUES ('coins', 2, NULL, 12.5)", coins, "5000", coinsTold},
      {"coins as NULL", "INSERT INTO preferences VALUES ('coins', 2, NULL, NULL)", coins, "5000", coinsTold},
      {"coins as a blob", "INSERT INTO preferences VALUES ('coins', 2, NULL, x'0102')", coins, "5000", coinsTold},
      {"coins beyond 32 bits", "INSERT INTO preferences VALUES ('coins', 2, NULL, 2147483648)", coins, "5000",
       coinsTold},
      {"negative coins", "INSERT INTO preferences VALUES ('coins', 2, NULL, -1)", coins, "5000", coinsTold},
      {"a negative counter", "INSERT INTO preferences VALUES ('vsComputerWins0', 2, NULL, -3)",
       [] { return std::to_string(DB::getVsComputerWins("")); }, "0",
       "Some saved data was not valid and reads as new: your wins and losses."},
      {"a name as a number", "INSERT INTO preferences VALUES ('playerName', 2, NULL, 5)",
       [] { return DB::GetPlayerDisplayName(""); }, "Guest Player",
       "Some saved data was not valid and reads as new: your name."},
      {"an hour past midnight", "INSERT INTO preferences VALUES ('systemHour', 2, NULL, 24)",
       [] { return std::to_string(DB::GetSystemHour("")); }, "-1",
       "Some saved data was not valid and reads as new: your daily rewards."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    std::vector<std::string> told;
    // The sink refers to the local list, so it must be replaced or cleared before a notice can
    // come after that list is gone.
    DB::SetNoticeSink([&](const std::string& n) { told.push_back(n); });
    ASSERT_EQ(sqlite3_exec(prefs_->handle(), c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
    // The check tells the player before anything has been read. The two reads that follow meet the
    // same bad value and must stay silent.
    DB::CheckStoredValues("");
    EXPECT_EQ(told, std::vector<std::string>{c.told});
    EXPECT_EQ(c.read(), c.expected);
    EXPECT_EQ(c.read(), c.expected);
    EXPECT_EQ(told.size(), 1u) << "told more than once";
  }

  // Found during play rather than at the start: told at the first read, once.
  Fresh();
  std::vector<std::string> told;
  DB::SetNoticeSink([&](const std::string& n) { told.push_back(n); });
  DB::CheckStoredValues("");
  EXPECT_TRUE(told.empty()) << "a fresh store has nothing to tell";
  // Planted after the check has passed, so GetPlayerCoins is the first to meet a text where it
  // expects an integer.
  prefs_->SetString("coins", "many");
  EXPECT_EQ(DB::GetPlayerCoins(""), 5000);
  EXPECT_EQ(DB::GetPlayerCoins(""), 5000);
  EXPECT_EQ(told, std::vector<std::string>{coinsTold});
  // Several at once make one sentence.
  Fresh();
  // The sink still fills this list. That the coins are told again below shows that the memory of
  // what was told does not outlast Fresh().
  told.clear();
  prefs_->SetString("coins", "many");
  prefs_->SetInt("vsComputerLosesSAL", -8);
  // The reverse mismatch: an integer under a key that should hold text.
  prefs_->SetInt("velmoraMusicStatus", 1);
  DB::CheckStoredValues("");
  EXPECT_EQ(told, std::vector<std::string>{
                      "Some saved data was not valid and reads as new: your coins, your wins and losses and your "
                      "sound settings."});
  // Once the game writes a sound value, it reads back.
  DB::SetPlayerCoins("", 4000);
  // The new balance replaces the text that was stored under "coins", type included.
  EXPECT_EQ(DB::GetPlayerCoins(""), 4000);
  // The sink is not part of the fixture's stores, so it is cleared here, before the list it refers
  // to goes away.
  DB::SetNoticeSink(nullptr);
}

TEST(DatabaseLost, NamesWhatADamagedStoreLostInThePlayersWords) {
  // The arguments are the lost preference keys, the lost credential names, and whether more was
  // lost that could not be identified. The leading space is part of the result.
  EXPECT_EQ(DB::DescribeLost({}, {}, false), " Nothing was lost.");
  EXPECT_EQ(DB::DescribeLost({}, {}, true), " Some of it could not be read.");
  EXPECT_EQ(DB::DescribeLost({"coins"}, {"velmoraPassword"}, false), " Lost: your coins and your saved password.");
  // Two counter keys give one phrase, "your wins and losses", so related keys are not listed
  // twice.
  EXPECT_EQ(DB::DescribeLost({"vsComputerWins0", "vsMultiplayerLosesSAL", "playerName"}, {}, true),
            " Lost: your wins and losses and your name, and some more that could not be read.");
  // A preference key that has no wording for the player is left out, unlike the unknown credential
  // name below.
  EXPECT_EQ(DB::DescribeLost({"somethingElse"}, {}, false), " Nothing was lost.");
  // A secret whose stored name was damaged is the password all the same.
  EXPECT_EQ(DB::DescribeLost({}, {"velmoraPascword"}, false), " Lost: your saved password.");
}

TEST_F(DatabaseTest, BalanceChangesStayWithinWhatABalanceHolds) {
  DB::SetPlayerCoins("", 15);
  // A refused spend must leave the balance as it was; spending exactly the whole balance is
  // allowed.
  EXPECT_FALSE(DB::SpendPlayerCoins("", 20));
  EXPECT_EQ(DB::GetPlayerCoins(""), 15);
  EXPECT_TRUE(DB::SpendPlayerCoins("", 15));
  EXPECT_EQ(DB::GetPlayerCoins(""), 0);
  // A negative amount takes coins away but stops at 0, since a stored negative balance would read
  // as missing and turn into 5000.
  EXPECT_EQ(DB::AddPlayerCoins("", -50), 0);
  DB::SetPlayerCoins("", INT32_MAX - 10);
  // The plain sum would not fit in 32 bits, so the balance stops at INT32_MAX instead of wrapping
  // to a negative number.
  EXPECT_EQ(DB::AddPlayerCoins("", 1500000), INT32_MAX);
  EXPECT_EQ(DB::GetPlayerCoins(""), INT32_MAX);
  // A fresh store starts from the missing-key balance.
  Fresh();
  // No balance is stored yet, so the addition starts from the default: 5000 + 200 = 5200.
  EXPECT_EQ(DB::AddPlayerCoins("", 200), 5200);
}

}  // namespace
}  // namespace velmora
