#pragma once
// The signed-in player: the account's session kept across runs, the device's copy of the
// account under the account's store prefix, and the account calls of the screens. A player is
// signed in exactly while this device holds a session; everyone else is a guest.
//
// The calls answer on the main thread during a later frame (platform/game_service.h). An
// answer that says the session is gone (it expired, or a password reset ended it) signs the
// player out on this device and runs `sessionEnded`.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/game_service.h"

namespace velmora {

class ServiceRewards;

class OnlineAccount {
 public:
  OnlineAccount() = delete;

  // The service the calls go to; set with the scenes. With none, every call answers
  // "no connection" at once.
  static IGameService* service;
  // Runs after an answer showed that the session has ended on the service (the player is a
  // guest again by then); the scenes show the way back to the log-in.
  static std::function<void()> sessionEnded;
  // The clock whose date goes with the rewards; null means the machine's.
  static const IClock* clock;
  // The rewards of the signed-in player; the start menu's rewards source while signed in.
  static ServiceRewards& rewards();
  // Everything above back to process start (and the rewards' waiting keys forgotten).
  static void Reset();

  // Sends a request; a reply of an ended session signs out first (see above).
  static void Call(const std::string& type, Json fields, IGameService::ReplyHandler done);

  // Whether this device holds a session.
  static bool SignedIn();
  // At start: takes a session stored by an earlier run, so that the player starts signed in
  // (the store prefix, the guest flag, the client's session). Returns whether there was one.
  static bool Restore();
  // Takes the answer of a sign-in (register, login, resume, reset_password): keeps the session
  // and the user name, empties the password store, writes the account to the device and makes
  // the player signed in. False (and nothing changed) when the answer lacks its session or account.
  static bool SignIn(const Json& answer);
  // Writes an account object to the device under its id: coins, name, country and picture.
  static void StoreAccount(const Json& account);
  // Forgets the session on this device: a guest again, with the bare store prefix.
  static void SignOut();

  // The account calls. The forms check their fields before calling.
  static void Register(const std::string& displayName, const std::string& username, const std::string& password,
                       const std::string& country, IGameService::ReplyHandler done);
  static void Login(const std::string& username, const std::string& password, IGameService::ReplyHandler done);
  // Confirms the stored session with the service and refreshes the device's copy.
  static void Resume(IGameService::ReplyHandler done);
  // Ends the session on the service and on this device; the device forgets it whatever the answer.
  static void Logout(IGameService::ReplyHandler done);
  static void ResetPassword(const std::string& username, const std::string& token, const std::string& newPassword,
                            IGameService::ReplyHandler done);
  // Saves name and country (either may be left out) to the account; the answer's account is
  // written to the device.
  static void UpdateProfile(std::optional<std::string> displayName, std::optional<std::string> country,
                            IGameService::ReplyHandler done);
  // Sends a JPEG profile picture to the account (signed in only; does nothing otherwise).
  static void UploadPicture(const std::vector<uint8_t>& jpeg, IGameService::ReplyHandler done);

  // A new idempotency key for one change of coins: 32 random hexadecimal digits.
  static std::string NewKey();
  // The player's local calendar date as the service takes it, "YYYY-MM-DD".
  static std::string LocalDate(const IClock* clock);
  // The coin balance in a service answer, when it holds one ("coins", or "account.coins").
  static std::optional<int64_t> CoinsIn(const Json& body);
  // The balance a service figure comes to on the device, whose store keeps 32-bit numbers.
  static int32_t DeviceCoins(int64_t coins);
};

// Answers arrive frames later, and the screen that asked may be gone by then. A screen keeps
// one of these and wraps its reply handlers with it: an answer for a screen that no longer
// exists is dropped (what the answer means for the account has been taken care of already).
class AnswerGuard {
 public:
  IGameService::ReplyHandler operator()(IGameService::ReplyHandler handler) const {
    return [alive = std::weak_ptr<const int>(alive_), handler = std::move(handler)](const ServiceReply& reply) {
      if (!alive.expired() && handler) handler(reply);
    };
  }

 private:
  std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace velmora
