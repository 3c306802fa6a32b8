/*
 * Keeps the signed-in player's state in step across three places: the device store (token, account
 * id, login status), the static fields of other classes (user id, guest flag, rewards source) and
 * the game service's client. Most account requests go through Call, which turns an answer about a
 * dead session into a local sign-out; Logout sends its own. Reply handlers are wrapped in layers,
 * so the device is already updated when the caller's handler runs. Restore only adopts what an
 * earlier run stored, while Resume asks the service to confirm it. State is static, so one player
 * is signed in at a time.
 */
#include "frontend/online_account.h"

#include <sodium.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "frontend/register.h"
#include "frontend/service_rewards.h"
#include "frontend/start_menu.h"
#include "services/database.h"
#include "services/game_constants.h"
#include "services/rewards.h"

namespace velmora {

using GC = GameConstants;

IGameService* OnlineAccount::service = nullptr;
std::function<void()> OnlineAccount::sessionEnded;
const IClock* OnlineAccount::clock = nullptr;

// One instance lives for the whole run. The clock is handed over on each access, so a clock set or
// cleared later takes effect at the next call.
ServiceRewards& OnlineAccount::rewards() {
  static ServiceRewards instance(nullptr);
  instance.SetClock(clock);
  return instance;
}

void OnlineAccount::Reset() {
  service = nullptr;
  sessionEnded = nullptr;
  clock = nullptr;
  rewards().Forget();
  Rewards::service = nullptr;
}

namespace {

// A missing key, a value that is not a string and a body that is not an object all give the empty
// text, which callers treat as absent.
std::string TextOf(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Base64 (the original alphabet, with padding) of raw bytes.
std::string Base64(const std::vector<uint8_t>& bytes) {
  if (sodium_init() < 0) return {};
  // The encoded length counts the terminating zero: 3 bytes give a buffer of 5, and the resize
  // below cuts it to the 4 characters of text.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Wraps a reply handler so that a sign-in answer signs the player in before the caller sees it.
IGameService::ReplyHandler SigningIn(IGameService::ReplyHandler done) {
  // An accepted reply whose body SignIn refuses reaches the caller with code "internal", so a
  // screen does not take it for a sign-in that left the player a guest.
  return [done = std::move(done)](const ServiceReply& reply) {
    if (reply.ok && !OnlineAccount::SignIn(reply.body)) {
      ServiceReply broken;
      broken.code = "internal";
      broken.message = "The game service sent an answer this game cannot read.";
      broken.body = reply.body;
      if (done) done(broken);
      return;
    }
    if (done) done(reply);
  };
}

// Wraps a reply handler so that an account in the answer is written to the device first.
IGameService::ReplyHandler StoringAccount(IGameService::ReplyHandler done) {
  return [done = std::move(done)](const ServiceReply& reply) {
    // The id must match the current player: an answer that arrives after another account signed in
    // is still passed on, but its account is not written.
    if (reply.ok && OnlineAccount::SignedIn()) {
      auto it = reply.body.find("account");
      if (it != reply.body.end() && it->is_object() && TextOf(*it, "id") == Register::userId)
        OnlineAccount::StoreAccount(*it);
    }
    if (done) done(reply);
  };
}

}  // namespace

void OnlineAccount::Call(const std::string& type, Json fields, IGameService::ReplyHandler done) {
  auto handle = [done = std::move(done)](const ServiceReply& reply) {
    // The service no longer knows this device's session: it has ended here too.
    const bool ended = reply.code == "session_invalid" || reply.code == "not_signed_in";
    // Requires a session here, so when two waiting requests both report it gone, only the first
    // signs out and runs sessionEnded. The caller's handler comes before sessionEnded and already
    // sees a guest.
    if (ended && SignedIn()) {
      SignOut();
      if (done) done(reply);
      if (sessionEnded) sessionEnded();
      return;
    }
    if (done) done(reply);
  };
  // Without a service the handler runs before Call returns, not in a later frame.
  if (!service) {
    handle(ServiceReply::NoConnection());
    return;
  }
  service->Send(type, std::move(fields), std::move(handle));
}

// Needs both the stored token and the user id in memory, so a token left by an earlier run does
// not count until Restore has set the id.
bool OnlineAccount::SignedIn() { return !Database::GetSessionToken().empty() && !Register::userId.empty(); }

bool OnlineAccount::Restore() {
  const std::string session = Database::GetSessionToken();
  const std::string id = Database::GetAccountId();
  if (session.empty() || id.empty()) {
    StartMenu::playAsGuest = true;
    return false;
  }
  Register::userId = id;
  StartMenu::playAsGuest = false;
  if (service) service->SetSession(session);
  Rewards::service = &rewards();
  return true;
}

// The checks come before the first write, so a refused answer leaves the earlier state whole.
bool OnlineAccount::SignIn(const Json& answer) {
  const std::string session = TextOf(answer, "session");
  auto account = answer.find("account");
  if (session.empty() || account == answer.end() || !account->is_object() || TextOf(*account, "id").empty())
    return false;
  const std::string id = TextOf(*account, "id");
  Database::SetSessionToken(session);
  Database::SetAccountId(id);
  Database::SetUserName(TextOf(*account, "username"));
  // The session stands in for the password, which this device keeps nowhere.
  Database::SetPassword("");
  Database::SetLoginStatus(GC::LOGGED_IN_WITH_GAMESPARK);
  // Confirming the same account keeps the rewards' waiting keys; they are dropped only when a
  // different id takes over.
  if (id != Register::userId) rewards().Forget();
  Register::userId = id;
  StartMenu::playAsGuest = false;
  if (service) service->SetSession(session);
  Rewards::service = &rewards();
  StoreAccount(*account);
  return true;
}

void OnlineAccount::StoreAccount(const Json& account) {
  const std::string id = TextOf(account, "id");
  if (id.empty()) return;
  const std::string name = TextOf(account, "displayName");
  const std::string country = TextOf(account, "country");
  // CoinsIn looks for a balance inside "account", hence the wrapping. An account without coins
  // keeps the balance the device already has.
  const std::optional<int64_t> coins = CoinsIn(Json{{"account", account}});
  const int32_t balance = coins ? DeviceCoins(*coins) : Database::GetPlayerCoins(id);
  Database::setPlayerDataInLocalDatabase(name, country, balance, id);
  Database::SetDisplayName(name);
  const std::string picture = TextOf(account, "picture");
  // An answer without a picture leaves the stored one in place.
  if (!picture.empty()) Database::SetPlayerDisplayImagePath(id, picture);
}

namespace {
void ForgetSessionHere() {
  Database::SetSessionToken("");
  Database::SetAccountId("");
  Database::SetLoginStatus(GC::LOGGED_OUT);
  Register::userId.clear();
  StartMenu::playAsGuest = true;
  // A guest's rewards are this device's again.
  Rewards::service = nullptr;
  OnlineAccount::rewards().Forget();
}
}  // namespace

void OnlineAccount::SignOut() {
  ForgetSessionHere();
  if (service) service->SetSession("");
}

void OnlineAccount::Register(const std::string& displayName, const std::string& username,
                             const std::string& password, const std::string& country,
                             IGameService::ReplyHandler done) {
  Call("register",
       Json{{"displayName", displayName}, {"username", username}, {"password", password}, {"country", country}},
       SigningIn(std::move(done)));
}

void OnlineAccount::Login(const std::string& username, const std::string& password,
                          IGameService::ReplyHandler done) {
  Call("login", Json{{"username", username}, {"password", password}}, SigningIn(std::move(done)));
}

void OnlineAccount::Resume(IGameService::ReplyHandler done) {
  const std::string session = Database::GetSessionToken();
  Call("resume", Json{{"session", session}}, SigningIn(std::move(done)));
}

void OnlineAccount::Logout(IGameService::ReplyHandler done) {
  // Read before the session is forgotten; afterwards SignedIn is false.
  const bool hadSession = SignedIn();
  // The device forgets the session at once; the client keeps it until the answer, so that a
  // connection made anew for this request is still bound to the session it ends.
  ForgetSessionHere();
  if (!hadSession || !service) {
    if (service) service->SetSession("");
    if (done) done(ServiceReply::NoConnection());
    return;
  }
  service->Send("logout", Json::object(), [done = std::move(done)](const ServiceReply& reply) {
    // Unless somebody signed in meanwhile, the connection carries no session from now on.
    if (Database::GetSessionToken().empty() && service) service->SetSession("");
    if (done) done(reply);
  });
}

void OnlineAccount::ResetPassword(const std::string& username, const std::string& token,
                                  const std::string& newPassword, IGameService::ReplyHandler done) {
  Call("reset_password", Json{{"username", username}, {"token", token}, {"newPassword", newPassword}},
       SigningIn(std::move(done)));
}

void OnlineAccount::UpdateProfile(std::optional<std::string> displayName, std::optional<std::string> country,
                                  IGameService::ReplyHandler done) {
  // Only the given fields are sent, so one left out is absent from the request rather than empty.
  Json fields = Json::object();
  if (displayName) fields["displayName"] = *displayName;
  if (country) fields["country"] = *country;
  Call("update_profile", std::move(fields), StoringAccount(std::move(done)));
}

void OnlineAccount::UploadPicture(const std::vector<uint8_t>& jpeg, IGameService::ReplyHandler done) {
  // On this early return the handler is not called, so a caller must not wait for it.
  if (!SignedIn() || jpeg.empty()) return;
  Call("update_profile", Json{{"pictureJpeg", Base64(jpeg)}}, StoringAccount(std::move(done)));
}

std::string OnlineAccount::NewKey() {
  unsigned char raw[16];
  if (sodium_init() < 0) return {};
  randombytes_buf(raw, sizeof raw);
  // 16 random bytes make 32 digits, plus one place for the terminating zero. The key is empty if
  // the library cannot start.
  char hex[sizeof raw * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  return hex;
}

std::string OnlineAccount::LocalDate(const IClock* on) {
  return on ? on->Now().DayText() : SystemClock().Now().DayText();
}

std::optional<int64_t> OnlineAccount::CoinsIn(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  auto coins = body.find("coins");
  // The outer "coins" wins over the account's. A value of another type, such as "50" as text or
  // 50.0, is passed over and the account is tried next.
  if (coins != body.end() && coins->is_number_integer()) return coins->get<int64_t>();
  auto account = body.find("account");
  if (account != body.end() && account->is_object()) {
    auto inner = account->find("coins");
    if (inner != account->end() && inner->is_number_integer()) return inner->get<int64_t>();
  }
  return std::nullopt;
}

int32_t OnlineAccount::DeviceCoins(int64_t coins) {
  // Clamped while still 64 bits wide, since narrowing first could wrap: 3000000000 becomes
  // 2147483647, and -5 becomes 0.
  return static_cast<int32_t>(std::clamp<int64_t>(coins, 0, INT32_MAX));
}

}  // namespace velmora
