/*
 * Turns one text frame into an Envelope or a Failure, and writes answers back as JSON.
 * ParseRequest measures the nesting, parses, reads the id and then the type, and hands the object
 * to the matching entry in a table of small parsers. Those share helpers that fetch and check one
 * field and throw a FieldFault at the first bad one; ParseRequest catches it and answers with the
 * fault's code. The tables are built on first use and only read afterwards, so no call leaves
 * state for the next.
 */
#include "server/protocol.h"

#include <functional>
#include <map>

#include "server/secrets.h"

namespace velmora::server {
namespace {

using nlohmann::json;

// Up to 2^53 a double holds each whole number exactly, so an id or turn survives a peer that keeps
// JSON numbers as doubles; 2^53 + 1 would round to 2^53.
constexpr int64_t kMaxId = int64_t{1} << 53;
constexpr int kMaxDepth = 16;

// Thrown inside a field parser; turned into the request's failure.
struct FieldFault {
  // Points at one of the code constants, which live as long as the program, so it stays valid
  // while the fault travels.
  const char* code;
  std::string message;
};

// Never returning is what lets the helpers use a field right after the test that would have called
// this.
[[noreturn]] void Bad(std::string message) { throw FieldFault{code::kBadRequest, std::move(message)}; }

// Nesting deeper than any request needs is refused before the JSON parser sees it.
bool ShallowEnough(std::string_view frame) {
  // Counts brackets outside strings: 16 open levels pass, the 17th is refused. Only depth is
  // judged; unmatched or mixed brackets are left for the JSON parser to reject.
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < frame.size(); ++i) {
    char c = frame[i];
    if (in_string) {
      if (c == '\\') {
        // Steps over the escaped character, so the quote in \" does not end the string. A
        // backslash as the last byte simply ends the loop.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxDepth) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

bool HasControl(std::string_view s) {
  // Read as unsigned, because with a signed char the bytes of non-ASCII UTF-8 letters would be
  // negative and count as below 0x20.
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

const json* Field(const json& o, const char* name) {
  auto it = o.find(name);
  // The pointer leads into `o` and is valid only while `o` lives unchanged.
  return it == o.end() ? nullptr : &*it;
}

std::string Text(const json& o, const char* name, size_t max) {
  const json* f = Field(o, name);
  if (!f) Bad(std::string("The request lacks \"") + name + "\".");
  if (!f->is_string()) Bad(std::string("\"") + name + "\" must be a text.");
  const std::string& s = f->get_ref<const std::string&>();
  // The limit counts UTF-8 bytes, not letters: a limit of 24 holds twelve two-byte letters. An
  // empty text passes, so a parser that needs content calls NotEmpty as well.
  if (s.size() > max) Bad(std::string("\"") + name + "\" is too long.");
  return s;
}

std::optional<std::string> OptionalText(const json& o, const char* name, size_t max) {
  // Only a missing field gives nullopt. An explicit JSON null is found, goes on to Text and is
  // refused as not being a text.
  if (!Field(o, name)) return std::nullopt;
  return Text(o, name, max);
}

int64_t Integer(const json& o, const char* name, int64_t lo, int64_t hi) {
  const json* f = Field(o, name);
  if (!f) Bad(std::string("The request lacks \"") + name + "\".");
  int64_t v = 0;
  if (f->is_number_unsigned()) {
    uint64_t u = f->get<uint64_t>();
    // Compared before the cast, since 2^64 - 1 would otherwise turn into -1. The comparison needs
    // `hi` to be zero or more.
    if (u > static_cast<uint64_t>(hi)) Bad(std::string("\"") + name + "\" is out of range.");
    v = static_cast<int64_t>(u);
  } else if (f->is_number_integer()) {
    v = f->get<int64_t>();
  } else {
    // Numbers with a fraction or exponent end here, even 1.0, because the JSON parser keeps them
    // as floating point.
    Bad(std::string("\"") + name + "\" must be a whole number.");
  }
  if (v < lo || v > hi) Bad(std::string("\"") + name + "\" is out of range.");
  return v;
}

void NotEmpty(const std::string& s) {
  if (s.empty()) throw FieldFault{code::kFieldEmpty, DefaultMessage(code::kFieldEmpty)};
}

void NewPassword(const std::string& s) {
  // Emptiness goes first, so an empty password answers field_empty and one of 1 to 7 bytes answers
  // password_short.
  NotEmpty(s);
  if (s.size() < 8) throw FieldFault{code::kPasswordShort, DefaultMessage(code::kPasswordShort)};
}

std::string DisplayName(const std::string& s) {
  NotEmpty(s);
  if (HasControl(s)) Bad("A name cannot hold control characters.");
  return s;
}

std::string Country(const std::string& s) {
  NotEmpty(s);
  if (HasControl(s)) Bad("A country cannot hold control characters.");
  return s;
}

std::string Key(const json& o) {
  std::string key = Text(o, "key", 64);
  // Text has already capped the length at 64 bytes, so only the lower bound is left to test.
  if (key.size() < 8) Bad("\"key\" needs 8 to 64 bytes.");
  return key;
}

std::string LocalDate(const json& o) {
  std::string date = Text(o, "localDate", 10);
  // Checks the calendar too, so 2023-02-29 is refused. The day number is dropped and the text
  // itself is passed on.
  if (!ParseDate(date)) Bad("\"localDate\" must be a date written YYYY-MM-DD.");
  return date;
}

// A match is named by the server's identifier: hex, at most 64 characters.
std::string MatchId(const json& o) {
  std::string id = Text(o, "match", 64);
  if (id.empty()) Bad("\"match\" is empty.");
  for (char c : id) {
    // Lower case only: "3fa0" passes and "3FA0" is refused, so one identifier has one spelling.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) Bad("\"match\" is not a match identifier.");
  }
  return id;
}

std::string Nonce(const json& o) {
  std::string nonce = Text(o, "nonce", 64);
  if (nonce.size() < 8) Bad("\"nonce\" needs 8 to 64 characters.");
  for (char c : nonce) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) Bad("\"nonce\" holds letters, digits, \"_\" and \"-\" only.");
  }
  return nonce;
}

using Parser = std::function<Request(const json&)>;

// Braces evaluate from left to right, so when both fields are bad the key is the one reported.
RewardClaim Claim(const json& o, RewardKind kind) { return RewardClaim{kind, Key(o), LocalDate(o)}; }

// Maps the wire name of a request to its parser. A new request needs an entry here and its struct
// in the Request variant; a name without an entry is answered with unknown_type.
const std::map<std::string, Parser, std::less<>>& Parsers() {
  static const std::map<std::string, Parser, std::less<>> table = {
      {"hello", [](const json& o) -> Request { return Hello{Integer(o, "version", 0, kMaxId), Text(o, "client", 128)}; }},
      {"register",
       [](const json& o) -> Request {
         Register r{Text(o, "username", 64), Text(o, "password", 128), Text(o, "displayName", 24),
                    Text(o, "country", 64)};
         // All the emptiness checks on names come before the password and form checks, so a form
         // with a blank country and a short password is answered with field_empty.
         NotEmpty(r.username);
         NotEmpty(r.display_name);
         NotEmpty(r.country);
         NewPassword(r.password);
         if (!ValidUsername(r.username)) Bad("A user name has 3 to 24 letters, digits, \"_\", \".\" or \"-\".");
         DisplayName(r.display_name);
         Country(r.country);
         return r;
       }},
      {"login",
       [](const json& o) -> Request {
         // Only emptiness is checked here: a short password or a malformed user name still parses
         // as a login.
         Login r{Text(o, "username", 64), Text(o, "password", 128)};
         NotEmpty(r.username);
         NotEmpty(r.password);
         return r;
       }},
      {"resume", [](const json& o) -> Request { return Resume{Text(o, "session", 128)}; }},
      {"logout", [](const json&) -> Request { return Logout{}; }},
      {"get_account", [](const json&) -> Request { return GetAccount{}; }},
      {"update_profile",
       [](const json& o) -> Request {
         UpdateProfile r;
         r.display_name = OptionalText(o, "displayName", 24);
         if (r.display_name) DisplayName(*r.display_name);
         r.country = OptionalText(o, "country", 64);
         if (r.country) Country(*r.country);
         if (std::optional<std::string> b64 = OptionalText(o, "pictureJpeg", kSignedInFrameLimit)) {
           // Refuses by length before decoding. 262144 bytes need 349528 Base64 characters, and
           // one spare group of four makes the bound 349532. The request still parses, with the
           // flag set and no bytes.
           if (b64->size() > (kPictureBytesLimit + 2) / 3 * 4 + 4) {
             r.picture_too_large = true;
             r.picture_jpeg = std::string();
           } else {
             // Text that is not Base64 reaches the decoder empty and is refused as a picture.
             r.picture_jpeg = FromBase64(*b64, kPictureBytesLimit + 1).value_or(std::string());
             // The length test works in whole groups, and 349532 characters can stand for 262149
             // bytes, so the decoded size decides.
             if (r.picture_jpeg->size() > kPictureBytesLimit) r.picture_too_large = true;
           }
         }
         return r;
       }},
      {"reset_password",
       [](const json& o) -> Request {
         ResetPassword r{Text(o, "username", 64), Text(o, "token", 128), Text(o, "newPassword", 128)};
         NotEmpty(r.username);
         NotEmpty(r.token);
         NewPassword(r.new_password);
         return r;
       }},
      {"wallet_debit",
       [](const json& o) -> Request {
         // An amount below 1 is refused, so a negative debit cannot add coins.
         WalletDebit r{Key(o), Integer(o, "amount", 1, 1'000'000'000), Text(o, "reason", 16)};
         if (r.reason != "stake" && r.reason != "chat") Bad("\"reason\" must be \"stake\" or \"chat\".");
         return r;
       }},
      {"wallet_history",
       [](const json& o) -> Request { return WalletHistory{static_cast<int>(Integer(o, "limit", 1, 100))}; }},
      {"rewards_status", [](const json& o) -> Request { return RewardsStatus{LocalDate(o)}; }},
      {"claim_daily_bonus", [](const json& o) -> Request { return Claim(o, RewardKind::kDailyBonus); }},
      {"claim_extra_spin", [](const json& o) -> Request { return Claim(o, RewardKind::kExtraSpin); }},
      {"spin", [](const json& o) -> Request { return Claim(o, RewardKind::kSpin); }},
      {"claim_ad_bonus", [](const json& o) -> Request { return Claim(o, RewardKind::kAdBonus); }},
      {"queue_join", [](const json& o) -> Request { return QueueJoin{Text(o, "room", 32)}; }},
      {"queue_leave", [](const json&) -> Request { return QueueLeave{}; }},
      {"roll",
       [](const json& o) -> Request { return MatchRoll{MatchId(o), Integer(o, "turn", 1, kMaxId), Nonce(o)}; }},
      {"move",
       [](const json& o) -> Request {
         // Narrowing to int loses nothing, as Integer has already held the token to 0-3.
         return MatchMove{MatchId(o), Integer(o, "turn", 1, kMaxId), static_cast<int>(Integer(o, "token", 0, 3))};
       }},
      {"chat",
       [](const json& o) -> Request {
         return MatchChat{MatchId(o), static_cast<int>(Integer(o, "phrase", 1, 22)), Key(o)};
       }},
      {"leave", [](const json& o) -> Request { return MatchLeave{MatchId(o)}; }},
      {"match_state", [](const json& o) -> Request { return MatchState{MatchId(o)}; }},
  };
  return table;
}

// Counts days from 1970-01-01. The year is shifted to begin in March, which puts the leap day
// last. For 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 -
// 719468 = 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Taking 399 off first makes the division round down below zero: January of year 0 has y = -1
  // and must fall in era -1 with yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The fraction gives the days before a month counted from March: 0 for March, 31 for April, 61
  // for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

std::string DefaultMessage(std::string_view c) {
  static const std::map<std::string, std::string, std::less<>> messages = {
      {code::kBadRequest, "The game service could not read that request."},
      {code::kTooLarge, "That message is too large for the game service."},
      {code::kUnknownType, "The game service does not know that request."},
      {code::kHelloFirst, "The connection to the game service is not set up yet."},
      {code::kVersion, "This game needs an update to play online."},
      {code::kNotSignedIn, "Please log in first."},
      {code::kUsernameTaken, "That user name is taken."},
      {code::kPasswordShort, "The password needs at least 8 characters."},
      {code::kFieldEmpty, "Please fill in every field."},
      {code::kWrongCredentials, "Wrong user name or password."},
      {code::kRateLimited, "Too many attempts; please wait a minute."},
      {code::kSessionInvalid, "Your session has ended; please log in again."},
      {code::kTokenInvalid, "That reset token is not valid."},
      {code::kPictureInvalid, "That picture cannot be used; please pick a JPEG of at most 1024 x 1024."},
      {code::kInsufficientCoins, "You do not have enough coins."},
      {code::kAlreadyClaimed, "You have already collected that today."},
      {code::kBadDate, "The date on this device looks wrong."},
      {code::kUnknownRoom, "There is no such room."},
      {code::kInMatch, "You are playing a match already."},
      {code::kNoMatch, "You are not playing in that match."},
      {code::kNotYourTurn, "It is not your turn."},
      {code::kStale, "That turn is over."},
      {code::kIllegalMove, "That token cannot move with this roll."},
      {code::kMatchOver, "The match is over."},
      {code::kInternal, "The game service could not do that; nothing was changed."},
  };
  // The map's std::less<> allows a lookup by string_view without building a string. An unlisted
  // code gives an empty sentence.
  auto it = messages.find(c);
  return it == messages.end() ? std::string() : it->second;
}

std::variant<Envelope, Failure> ParseRequest(std::string_view frame) {
  // An empty message stands for the code's default sentence. Failures made here never ask for the
  // connection to be closed.
  auto fail = [](const char* c, std::string message, int64_t re) {
    return Failure{c, message.empty() ? DefaultMessage(c) : std::move(message), re, false};
  };
  if (!ShallowEnough(frame)) return fail(code::kBadRequest, "The request is nested too deeply.", 0);
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // tests.
  json o = json::parse(frame, nullptr, false);
  if (o.is_discarded()) return fail(code::kBadRequest, "The request is not JSON.", 0);
  if (!o.is_object()) return fail(code::kBadRequest, "The request is not a JSON object.", 0);
  Envelope e;
  try {
    // The id is read before the type and the fields, so that each later failure can name the
    // request it answers.
    e.id = Integer(o, "id", 1, kMaxId);
  } catch (const FieldFault& f) {
    // Zero says that no id is known; it cannot be mistaken for a real one, since those start at 1.
    return fail(f.code, "The request needs an \"id\" from 1 to 2^53.", 0);
  }
  const json* type = Field(o, "type");
  if (!type || !type->is_string()) return fail(code::kBadRequest, "The request lacks its \"type\".", e.id);
  e.type = type->get<std::string>();
  const auto& parsers = Parsers();
  auto it = parsers.find(e.type);
  if (it == parsers.end()) return fail(code::kUnknownType, {}, e.id);
  try {
    e.body = it->second(o);
  } catch (const FieldFault& f) {
    return fail(f.code, f.message, e.id);
  }
  return e;
}

std::string OkFrame(int64_t re, nlohmann::json fields) {
  // Written after the caller's fields, so a field named "type" or "re" is overwritten. The dump
  // throws if a text is not valid UTF-8.
  fields["type"] = "ok";
  fields["re"] = re;
  return fields.dump();
}

// The close flag does not go into the frame; whoever sends the answer has to look at it
// separately.
std::string ErrorFrame(const Failure& f) { return ErrorFrame(f.re, f.code, f.message); }

std::string ErrorFrame(int64_t re, std::string_view c, std::string message) {
  json o = {{"type", "error"}, {"re", re}, {"code", c}};
  o["message"] = message.empty() ? DefaultMessage(c) : std::move(message);
  return o.dump();
}

// Compares ASCII ranges directly, so the locale has no say and a byte of a non-ASCII letter is
// refused.
bool ValidUsername(std::string_view name) {
  if (name.size() < 3 || name.size() > 24) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string FoldUsername(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // Lowers ASCII letters only, so "Anna" and "anna" share one form; other bytes stay as they are
    // and the length never changes.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<int64_t> ParseDate(std::string_view s) {
  // The exact length is tested first, which keeps the fixed positions below inside the text.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  auto digits = [&](size_t from, size_t n) -> std::optional<unsigned> {
    unsigned v = 0;
    for (size_t i = from; i < from + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      // Four digits at most are read, so the value cannot overflow. Signs and spaces are refused
      // as non-digits.
      v = v * 10 + static_cast<unsigned>(s[i] - '0');
    }
    return v;
  };
  auto y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1) return std::nullopt;
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024 and 2000 are leap years, 1900 is not. Year 0000 is accepted and counts as one.
  bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
  unsigned last = kDays[*m - 1] + (*m == 2 && leap ? 1 : 0);
  if (*d > last) return std::nullopt;
  return DaysFromCivil(*y, *m, *d);
}

// Undoes DaysFromCivil. Day 0 becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which
// gives January 1 of 1969 + 1, or "1970-01-01".
std::string FormatDate(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. Without the last term, the final day of an era
  // (doe 146096) would give year 400 instead of 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  char buf[32];
  // January and February belong to the March-based year before, so the calendar year is one
  // higher.
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y + (m <= 2)), m, d);
  return buf;
}

}  // namespace velmora::server
