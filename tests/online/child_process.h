#pragma once
// Programs the coin-room tests run beside the app: the other device (coin-room-peer) and the
// bot players (velmora-load). Each runs in a process of its own with what it prints kept in
// files of its own folder; the test reads its JSON lines while it runs and after it ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "online/online_fixture.h"

namespace velmora::online {

class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> argv) : argv0_(argv.empty() ? "" : argv[0]) {
    out_ = (folder_.path() / "out").string();
    err_ = (folder_.path() / "err").string();
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // Opened before the fork: the child only redirects and starts the program.
    const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = fork();
    if (pid_ == 0) {
      if (out >= 0) dup2(out, 1);
      if (err >= 0) dup2(err, 2);
      execv(args[0], args.data());
      _exit(127);
    }
    if (out >= 0) ::close(out);
    if (err >= 0) ::close(err);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Kill(); }

  // Ends it at once, as a crash or a flat battery would. That is no fault of the program, but
  // a sanitizer's report of what it did before fails the test all the same.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (const std::string report = SanitizerReport(ErrAll()); !report.empty())
      ADD_FAILURE() << argv0_ << "'s sanitizer report:\n" << report;
  }
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      // A program that ended by itself has had its say: a sanitizer's report fails the test.
      if (const std::string report = SanitizerReport(ErrAll()); !report.empty())
        ADD_FAILURE() << argv0_ << "'s sanitizer report:\n" << report;
      return false;
    }
    return true;
  }
  // Waits up to `limit` for it to end by itself (it is killed after that); its exit code, -1
  // when it did not end by itself.
  int Finish(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (Running() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    if (pid_ > 0) Kill();
    return code_;
  }
  // The JSON objects it has printed so far, one a line, oldest first.
  std::vector<Json> Objects() const {
    std::vector<Json> all;
    std::ifstream f(out_);
    std::string line;
    while (std::getline(f, line)) {
      if (line.empty() || line[0] != '{') continue;
      Json j = Json::parse(line, nullptr, false);
      if (j.is_object()) all.push_back(std::move(j));
    }
    return all;
  }
  // The last object it printed (empty when none).
  Json Last() const {
    std::vector<Json> all = Objects();
    return all.empty() ? Json::object() : all.back();
  }
  // Waits up to `limit` for an object that `fits`, while it runs; empty when none came.
  Json WaitForObject(const std::function<bool(const Json&)>& fits, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (const Json& j : Objects())
        if (fits(j)) return j;
      if (!Running() || std::chrono::steady_clock::now() >= until) break;
      std::this_thread::sleep_for(20ms);
    }
    for (const Json& j : Objects())
      if (fits(j)) return j;
    return Json::object();
  }
  // Everything it printed, read as one JSON value (a program that prints one object over
  // several lines); empty when it is not one.
  Json Whole() const {
    std::ifstream f(out_);
    std::stringstream s;
    s << f.rdbuf();
    Json j = Json::parse(s.str(), nullptr, false);
    return j.is_object() ? j : Json::object();
  }
  std::string Err() const {
    std::string all = ErrAll();
    // The end says most; a long trace keeps its last part.
    return all.size() > 6000 ? "…" + all.substr(all.size() - 6000) : all;
  }
  const fs::path& folder() const { return folder_.path(); }

 private:
  std::string ErrAll() const {
    std::ifstream f(err_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  std::string argv0_;
  TempFolder folder_;
  std::string out_, err_;
  pid_t pid_ = -1;
  int code_ = -1;
};

// The other device: a whole app of its own with its store in `data`, playing by taps.
inline std::vector<std::string> PeerArgs(const std::string& url, const fs::path& data, const std::string& user,
                                         std::vector<std::string> extra) {
  std::vector<std::string> argv = {COIN_ROOM_PEER_PROGRAM, "--server", url, "--data", data.string(),
                                   "--user", user, "--password", "peer password 1"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return argv;
}

// The other device, running until it has seen its result (or `limit` of its own).
class PeerProcess {
 public:
  PeerProcess(const std::string& url, const std::string& user, std::vector<std::string> extra)
      : process_(PeerArgs(url, data_.path(), user, std::move(extra))) {}
  // Waits for the peer to end; its report, or an empty object when it gave none.
  Json Finish(std::chrono::seconds limit) {
    process_.Finish(limit);
    return process_.Last();
  }
  ChildProcess& process() { return process_; }

 private:
  TempFolder data_;
  ChildProcess process_;
};

#ifdef VELMORA_LOAD_PROGRAM
// Bot players of one match's other seats: `bots` of them in a room of `seats`, playing at once.
inline std::vector<std::string> BotArgs(const std::string& url, const std::string& game, int seats, int bots,
                                        const std::string& room, std::vector<std::string> extra) {
  std::vector<std::string> argv = {VELMORA_LOAD_PROGRAM, "--server", url, "--game", game,
                                   "--seats", std::to_string(seats), "--bots-per-match", std::to_string(bots),
                                   "--matches", "1", "--room", room, "--json"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return argv;
}
#endif

// The game service's own ledger, read from its embedded store: the entries a match made.
struct LedgerEntry {
  std::string account, user, reason;
  int64_t delta = 0;
};
inline std::vector<LedgerEntry> LedgerOfMatch(const ServerProcess& server, const std::string& match) {
  std::vector<LedgerEntry> entries;
  sqlite3* db = nullptr;
  const std::string file = (server.data() / "velmora-server.db").string();
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot read the service's store: " << (db ? sqlite3_errmsg(db) : "");
    sqlite3_close(db);
    return entries;
  }
  sqlite3_busy_timeout(db, 5000);
  // The service keys a match's entries "match/<id>/<what>/<account>".
  const char* sql =
      "SELECT l.account_id, a.username, l.reason, l.delta FROM ledger l JOIN accounts a ON a.id = l.account_id "
      "WHERE substr(l.key, 1, length(?1)) = ?1 ORDER BY l.seq";
  sqlite3_stmt* st = nullptr;
  const std::string prefix = "match/" + match + "/";
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
      auto text = [&](int c) {
        const unsigned char* t = sqlite3_column_text(st, c);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
      };
      entries.push_back({text(0), text(1), text(2), sqlite3_column_int64(st, 3)});
    }
  } else {
    ADD_FAILURE() << "cannot read the ledger: " << sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return entries;
}

// A balance in the service's store, by user name (-1 when there is no such account).
inline int64_t StoredCoins(const ServerProcess& server, const std::string& user) {
  int64_t coins = -1;
  sqlite3* db = nullptr;
  const std::string file = (server.data() / "velmora-server.db").string();
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT coins FROM accounts WHERE username = ?1", -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, user.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) coins = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return coins;
}

}  // namespace velmora::online
