#pragma once
// Every request of the game service protocol as a plain struct, and the one parser that
// turns a frame into them. Whatever the parser hands on has the right kinds and sizes, so
// nothing behind it checks a field again. The wire format is written down in
// docs/protocol.md.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace velmora::server {

constexpr int kProtocolVersion = 1;
// Frames of a connection that is not signed in; a signed-in one may carry a picture.
constexpr size_t kFrameLimit = 64 * 1024;
constexpr size_t kSignedInFrameLimit = 384 * 1024;
constexpr size_t kPictureBytesLimit = 256 * 1024;
// A client keeps at most this many requests unanswered.
constexpr size_t kInFlightLimit = 32;

struct Hello {
  int64_t version = 0;
  std::string client;
};
struct Register {
  std::string username, password, display_name, country;
};
struct Login {
  std::string username, password;
};
struct Resume {
  std::string session;
};
struct Logout {};
struct GetAccount {};
struct UpdateProfile {
  std::optional<std::string> display_name, country;
  std::optional<std::string> picture_jpeg;  // decoded bytes
  bool picture_too_large = false;           // refused as a picture, not as a bad request
};
struct ResetPassword {
  std::string username, token, new_password;
};
struct WalletDebit {
  std::string key;
  int64_t amount = 0;
  std::string reason;
};
struct WalletHistory {
  int limit = 0;
};
struct RewardsStatus {
  std::string local_date;
};
enum class RewardKind { kDailyBonus, kExtraSpin, kSpin, kAdBonus };
struct RewardClaim {
  RewardKind kind = RewardKind::kDailyBonus;
  std::string key, local_date;
};

// Coin rooms.
struct QueueJoin {
  std::string room;
};
struct QueueLeave {};
struct MatchRoll {
  std::string match;
  int64_t turn = 0;
  std::string nonce;  // 8-64 letters, digits, '_' and '-'
};
struct MatchMove {
  std::string match;
  int64_t turn = 0;
  int token = 0;  // 0-3
};
struct MatchChat {
  std::string match;
  int phrase = 0;  // 1-22
  std::string key;
};
struct MatchLeave {
  std::string match;
};
struct MatchState {
  std::string match;
};

using Request = std::variant<Hello, Register, Login, Resume, Logout, GetAccount, UpdateProfile, ResetPassword,
                             WalletDebit, WalletHistory, RewardsStatus, RewardClaim, QueueJoin, QueueLeave,
                             MatchRoll, MatchMove, MatchChat, MatchLeave, MatchState>;

struct Envelope {
  std::string type;
  int64_t id = 0;
  Request body;
};

// The error codes of the protocol.
namespace code {
inline constexpr const char* kBadRequest = "bad_request";
inline constexpr const char* kTooLarge = "too_large";
inline constexpr const char* kUnknownType = "unknown_type";
inline constexpr const char* kHelloFirst = "hello_first";
inline constexpr const char* kVersion = "version";
inline constexpr const char* kNotSignedIn = "not_signed_in";
inline constexpr const char* kUsernameTaken = "username_taken";
inline constexpr const char* kPasswordShort = "password_short";
inline constexpr const char* kFieldEmpty = "field_empty";
inline constexpr const char* kWrongCredentials = "wrong_credentials";
inline constexpr const char* kRateLimited = "rate_limited";
inline constexpr const char* kSessionInvalid = "session_invalid";
inline constexpr const char* kTokenInvalid = "token_invalid";
inline constexpr const char* kPictureInvalid = "picture_invalid";
inline constexpr const char* kInsufficientCoins = "insufficient_coins";
inline constexpr const char* kAlreadyClaimed = "already_claimed";
inline constexpr const char* kBadDate = "bad_date";
inline constexpr const char* kUnknownRoom = "unknown_room";
inline constexpr const char* kInMatch = "in_match";
inline constexpr const char* kNoMatch = "no_match";
inline constexpr const char* kNotYourTurn = "not_your_turn";
inline constexpr const char* kStale = "stale";
inline constexpr const char* kIllegalMove = "illegal_move";
inline constexpr const char* kMatchOver = "match_over";
inline constexpr const char* kInternal = "internal";
}  // namespace code

// The sentence shown to the player for a code, when the code has one sentence.
std::string DefaultMessage(std::string_view code);

struct Failure {
  std::string code;
  std::string message;
  int64_t re = 0;
  bool close = false;  // the connection is closed after the answer
};

// Parses one text frame. A failure carries the request's id when one could be read.
std::variant<Envelope, Failure> ParseRequest(std::string_view frame);

// Answers as frames.
std::string OkFrame(int64_t re, nlohmann::json fields = nlohmann::json::object());
std::string ErrorFrame(const Failure& failure);
std::string ErrorFrame(int64_t re, std::string_view code, std::string message = {});

// Whether a user name has the allowed form (3-24 bytes of letters, digits, '_', '.', '-').
bool ValidUsername(std::string_view name);
// The unique form of a user name.
std::string FoldUsername(std::string_view name);
// Whether `date` is a real calendar date written "YYYY-MM-DD"; gives its day number.
std::optional<int64_t> ParseDate(std::string_view date);
std::string FormatDate(int64_t day_number);

}  // namespace velmora::server
