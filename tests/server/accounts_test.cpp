// Accounts: registration, log-in, sessions, log-out, attempt limits and password resets,
// against the real server on each storage engine.
#include <sqlite3.h>

#include <pqxx/pqxx>
#include <thread>

#include "server/secrets.h"
#include "tests/server/fixture.h"

namespace velmora::test {
namespace {

using AccountsTest = ServiceTest;

// Looks at one session's row in the store behind the server's back: its expiry, and a mark
// that changes whenever the server writes (the embedded file's data version, which moves with
// every commit of another connection; the PostgreSQL row's version).
class SessionRow {
 public:
  struct Seen {
    int64_t expires_at = -1;
    std::string mark;
    bool operator==(const Seen&) const = default;
  };
  SessionRow(const StoreSpec& store, const std::string& session)
      : engine_(store.engine()), location_(store.Location()), hash_(server::HashToken(session)) {
    if (engine_ == "sqlite" && sqlite3_open_v2(location_.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << location_;
    }
  }
  ~SessionRow() { sqlite3_close(db_); }
  SessionRow(const SessionRow&) = delete;
  SessionRow& operator=(const SessionRow&) = delete;

  Seen Read() {
    Seen seen;
    if (engine_ == "postgres") {
      pqxx::connection c(location_);
      pqxx::nontransaction w(c);
      pqxx::result r = w.exec_params("SELECT expires_at, xmin::text FROM sessions WHERE token_hash = $1", hash_);
      if (!r.empty()) seen = {r[0][0].as<int64_t>(), r[0][1].as<std::string>()};
      return seen;
    }
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, "SELECT expires_at FROM sessions WHERE token_hash = ?1", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, hash_.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) == SQLITE_ROW) seen.expires_at = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW) seen.mark = std::to_string(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    return seen;
  }

 private:
  std::string engine_, location_, hash_;
  sqlite3* db_ = nullptr;
};

TEST_P(AccountsTest, RegisterLogInResumeAndLogOut) {
  auto a = Connect();
  json reg = a->Call(RegisterRequest("Rosa_1"));
  ASSERT_EQ(Outcome(reg), "ok") << reg.dump();
  const json& account = reg["account"];
  EXPECT_EQ(account["username"], "Rosa_1");
  EXPECT_EQ(account["displayName"], "Rosa");
  EXPECT_EQ(account["country"], "Chile");
  EXPECT_EQ(account["coins"], 5000);
  EXPECT_EQ(account["picture"], "");
  std::string id = account["id"];
  std::string session = reg["session"];
  EXPECT_GE(session.size(), 43u);  // 256 bits in Base64url
  EXPECT_EQ(Outcome(a->Call({{"type", "get_account"}})), "ok");

  // The user name is found whatever its case; the password is not kept by the session.
  auto b = Connect();
  json login = b->Call({{"type", "login"}, {"username", "rOSA_1"}, {"password", "password1"}});
  ASSERT_EQ(Outcome(login), "ok") << login.dump();
  EXPECT_EQ(login["account"]["id"], id);
  EXPECT_NE(login["session"], session);

  auto c = Connect();
  json resumed = Resume(*c, session);
  ASSERT_EQ(Outcome(resumed), "ok") << resumed.dump();
  EXPECT_EQ(resumed["session"], session);
  EXPECT_EQ(resumed["account"]["id"], id);

  // Log-out ends the session on the server: for this connection, for a new one and for
  // another connection that resumed it, even one that was found signed in just before.
  EXPECT_EQ(Outcome(c->Call({{"type", "get_account"}})), "ok");
  EXPECT_EQ(Outcome(a->Call({{"type", "logout"}})), "ok");
  EXPECT_EQ(Outcome(a->Call({{"type", "get_account"}})), "not_signed_in");
  EXPECT_EQ(Outcome(Resume(*Connect(), session)), "session_invalid");
  EXPECT_EQ(Outcome(c->Call({{"type", "get_account"}})), "session_invalid");
  // The other session of the account lives on.
  EXPECT_EQ(Outcome(b->Call({{"type", "get_account"}})), "ok");
  // And everything survives a restart of the server.
  Restart();
  EXPECT_EQ(Outcome(Resume(*Connect(), login["session"])), "ok");
}

TEST_P(AccountsTest, RegistrationRefusals) {
  auto c = Connect();
  SignUp(*c, "Rosa");
  struct Case {
    json fields;
    const char* code;
  } cases[] = {
      {{{"username", "rosa"}}, "username_taken"},
      {{{"username", "ROSA"}}, "username_taken"},
      {{{"username", "Pablo"}, {"password", "short12"}}, "password_short"},
      {{{"username", ""}}, "field_empty"},
      {{{"username", "Pablo"}, {"password", ""}}, "field_empty"},
      {{{"username", "Pablo"}, {"displayName", ""}}, "field_empty"},
      {{{"username", "Pablo"}, {"country", ""}}, "field_empty"},
      {{{"username", "Pablo Neruda"}}, "bad_request"},
      {{{"username", "Pa"}}, "bad_request"},
      {{{"username", "Pablo"}, {"displayName", "Line\nbreak"}}, "bad_request"},
      {{{"username", "Pablo"}, {"password", std::string(129, 'x')}}, "bad_request"},
      {{{"username", "Pablo"}, {"displayName", 7}}, "bad_request"},
  };
  for (const Case& k : cases) {
    json request = RegisterRequest("placeholder");
    for (auto& [name, value] : k.fields.items()) request[name] = value;
    json a = c->Call(request);
    EXPECT_EQ(Outcome(a), k.code) << request.dump();
    EXPECT_FALSE(a.value("message", "").empty());
  }
  // None of the refusals signed the connection in as someone else or created an account.
  auto d = Connect();
  EXPECT_EQ(Outcome(d->Call({{"type", "login"}, {"username", "Pablo"}, {"password", "password1"}})),
            "wrong_credentials");
  EXPECT_EQ(Outcome(d->Call(RegisterRequest("Pablo"))), "ok");
}

TEST_P(AccountsTest, WrongPasswordAndUnknownUserAnswerAlike) {
  auto c = Connect();
  SignUp(*c, "rosa");
  auto d = Connect();
  json wrong = d->Call({{"type", "login"}, {"username", "rosa"}, {"password", "password2"}});
  json unknown = d->Call({{"type", "login"}, {"username", "nobody"}, {"password", "password1"}});
  EXPECT_EQ(Outcome(wrong), "wrong_credentials");
  EXPECT_EQ(Outcome(unknown), "wrong_credentials");
  EXPECT_EQ(wrong["message"], unknown["message"]);
  EXPECT_EQ(Outcome(d->Call({{"type", "get_account"}})), "not_signed_in");
}

TEST_P(AccountsTest, AttemptsAreLimitedPerAccountAndPerAddress) {
  auto c = Connect();
  SignUp(*c, "rosa");
  SignUp(*c, "pablo");
  auto d = Connect();
  auto login = [&](const std::string& user, const std::string& password) {
    return d->Call({{"type", "login"}, {"username", user}, {"password", password}});
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Outcome(login("rosa", "guess" + std::to_string(i) + "xyz")), "wrong_credentials");
  // The sixth attempt within the minute is refused, even with the right password.
  json limited = login("ROSA", "password1");
  ASSERT_EQ(Outcome(limited), "rate_limited") << limited.dump();
  EXPECT_GE(limited["retryAfter"].get<int>(), 1);
  EXPECT_LE(limited["retryAfter"].get<int>(), 60);
  // Another account is not held up by it.
  EXPECT_EQ(Outcome(login("pablo", "password1")), "ok");

  // Per address: 20 attempts a minute over any names (6 made so far, the refused one included
  // in neither count).
  for (int i = 0; i < 14; ++i) EXPECT_EQ(Outcome(login("user" + std::to_string(i), "password1")), "wrong_credentials");
  EXPECT_EQ(Outcome(login("pablo", "password1")), "rate_limited");
}

TEST_P(AccountsTest, SessionsExpireThirtyDaysAfterTheirLastUse) {
  std::string session;
  {
    auto c = Connect();
    session = SignUp(*c, "rosa");
  }
  Restart({"--clock-offset", std::to_string(29 * 86400)});
  EXPECT_EQ(Outcome(Resume(*Connect(), session)), "ok");  // and this use extends it
  Restart({"--clock-offset", std::to_string(58 * 86400)});
  EXPECT_EQ(Outcome(Resume(*Connect(), session)), "ok");
  Restart({"--clock-offset", std::to_string(89 * 86400)});
  EXPECT_EQ(Outcome(Resume(*Connect(), session)), "session_invalid");
}

TEST_P(AccountsTest, SignedInRequestsWriteTheSessionAtMostOnceAMinute) {
  auto c = Connect();
  std::string session = SignUp(*c, "rosa");
  SessionRow row(*store_, session);
  const SessionRow::Seen first = row.Read();
  ASSERT_GT(first.expires_at, 0);
  // Seconds pass between the requests, so an expiry moved by each use would show.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Outcome(c->Call({{"type", "get_account"}})), "ok");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Outcome(c->Call({{"type", "get_account"}})), "ok");
  EXPECT_EQ(Outcome(Resume(*Connect(), session)), "ok");
  EXPECT_EQ(row.Read(), first) << "a signed-in request wrote the store";

  // A minute on, the first use moves the expiry with it, and the uses after it only read.
  Restart({"--clock-offset", "61"});
  auto d = Connect();
  EXPECT_EQ(Outcome(Resume(*d, session)), "ok");
  const SessionRow::Seen moved = row.Read();
  EXPECT_GE(moved.expires_at, first.expires_at + 61);
  EXPECT_NE(moved.mark, first.mark);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Outcome(d->Call({{"type", "get_account"}})), "ok");
  EXPECT_EQ(row.Read(), moved) << "a signed-in request wrote the store";
}

TEST_P(AccountsTest, ASessionExpiresByItsLastUseThoughItsExpiryIsWrittenOnceAMinute) {
  const std::string ttl = "120";
  Restart({"--session-ttl", ttl});
  std::string used, idle;
  {
    auto c = Connect();
    used = SignUp(*c, "rosa");
    idle = SignUp(*Connect(), "pablo");
  }
  // A use within the first minute writes nothing; one after it moves the expiry on.
  Restart({"--session-ttl", ttl, "--clock-offset", "50"});
  EXPECT_EQ(Outcome(Resume(*Connect(), used)), "ok");
  Restart({"--session-ttl", ttl, "--clock-offset", "100"});
  EXPECT_EQ(Outcome(Resume(*Connect(), used)), "ok");
  // Past the lifetime from sign-up: the session used since lives on, the idle one is gone.
  Restart({"--session-ttl", ttl, "--clock-offset", "165"});
  EXPECT_EQ(Outcome(Resume(*Connect(), idle)), "session_invalid");
  EXPECT_EQ(Outcome(Resume(*Connect(), used)), "ok");
  // And a lifetime after that last use it has ended, however recently its expiry was written.
  Restart({"--session-ttl", ttl, "--clock-offset", "290"});
  EXPECT_EQ(Outcome(Resume(*Connect(), used)), "session_invalid");
}

TEST_P(AccountsTest, ASessionEndsWhileItsConnectionIsOpen) {
  Restart({"--session-ttl", "2"});
  auto c = Connect();
  SignUp(*c, "rosa");
  EXPECT_EQ(Outcome(c->Call({{"type", "get_account"}})), "ok");
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
  EXPECT_EQ(Outcome(c->Call({{"type", "get_account"}})), "session_invalid");
  EXPECT_EQ(Outcome(c->Call({{"type", "get_account"}})), "not_signed_in");
}

TEST_P(AccountsTest, ResetTokenWorksOnceAndEndsOtherSessions) {
  auto c = Connect();
  std::string old_session = SignUp(*c, "Rosa");
  EXPECT_EQ(Outcome(c->Call({{"type", "get_account"}})), "ok");
  RunResult issued = RunServerCommand([&] {
    std::vector<std::string> args = {"reset-token", "ROSA"};
    for (const auto& a : store_->Args()) args.push_back(a);
    return args;
  }());
  ASSERT_EQ(issued.code, 0) << issued.err;
  std::string token = issued.out.substr(0, issued.out.find('\n'));
  ASSERT_EQ(token.size(), 14u) << issued.out;

  auto d = Connect();
  auto reset = [&](const std::string& user, const std::string& t, const std::string& password) {
    return d->Call({{"type", "reset_password"}, {"username", user}, {"token", t}, {"newPassword", password}});
  };
  EXPECT_EQ(Outcome(reset("rosa", token, "short")), "password_short");
  EXPECT_EQ(Outcome(reset("someone", token, "new-password")), "token_invalid");
  // Typed in lower case with spaces for dashes, it is the same token.
  std::string typed = token;
  for (char& ch : typed) ch = ch == '-' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  json done = reset("rosa", typed, "new-password");
  ASSERT_EQ(Outcome(done), "ok") << done.dump();
  EXPECT_EQ(Outcome(d->Call({{"type", "get_account"}})), "ok");
  EXPECT_EQ(Outcome(Resume(*Connect(), done["session"])), "ok");

  EXPECT_EQ(Outcome(reset("rosa", token, "third-password")), "token_invalid");
  EXPECT_EQ(Outcome(Resume(*Connect(), old_session)), "session_invalid");
  EXPECT_EQ(Outcome(c->Call({{"type", "get_account"}})), "session_invalid");
  auto e = Connect();
  EXPECT_EQ(Outcome(e->Call({{"type", "login"}, {"username", "rosa"}, {"password", "password1"}})),
            "wrong_credentials");
  EXPECT_EQ(Outcome(e->Call({{"type", "login"}, {"username", "rosa"}, {"password", "new-password"}})), "ok");

  RunResult nobody = RunServerCommand([&] {
    std::vector<std::string> args = {"reset-token", "nobody"};
    for (const auto& a : store_->Args()) args.push_back(a);
    return args;
  }());
  EXPECT_EQ(nobody.code, 1);
  EXPECT_NE(nobody.err.find("nobody"), std::string::npos);
}

TEST_P(AccountsTest, ResetTokensExpireAfterAnHour) {
  auto c = Connect();
  SignUp(*c, "rosa");
  std::vector<std::string> args = {"reset-token", "rosa"};
  for (const auto& a : store_->Args()) args.push_back(a);
  RunResult issued = RunServerCommand(args);
  ASSERT_EQ(issued.code, 0) << issued.err;
  Restart({"--clock-offset", "3601"});
  auto d = Connect();
  EXPECT_EQ(Outcome(d->Call({{"type", "reset_password"},
                             {"username", "rosa"},
                             {"token", issued.out.substr(0, 14)},
                             {"newPassword", "new-password"}})),
            "token_invalid");
}

VELMORA_ON_BOTH_ENGINES(AccountsTest);

}  // namespace
}  // namespace velmora::test
