// Random mutations of real requests and pictures thrown at the message parser and the
// picture decoder. Either may refuse anything, but must never crash, hang or hand on a
// request that breaks the limits the handlers rely on.
//
// Built as a plain program it runs its own seeded mutator:
//   server-fuzz [--seed N] [--runs N] [--seconds N]
// Built with clang and -DVELMORA_LIBFUZZER, the same entry point serves libFuzzer.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "server/picture.h"
#include "server/protocol.h"

using namespace velmora::server;

namespace {

// Prints at most the first 400 bytes of the input, fewer if it holds a zero byte, then aborts, so
// that a broken rule ends the run like a crash would.
[[noreturn]] void Broken(const std::string& what, std::string_view input) {
  std::fprintf(stderr, "server-fuzz: %s\ninput (%zu bytes): %.*s\n", what.c_str(), input.size(),
               static_cast<int>(std::min<size_t>(input.size(), 400)), input.data());
  std::abort();
}

void Require(bool ok, const char* what, std::string_view input) {
  if (!ok) Broken(what, input);
}

// What the handlers take for granted about a parsed request.
void CheckEnvelope(const Envelope& e, std::string_view input) {
  // The upper bound is 2^53, up to which a double holds every whole number exactly; kTokens has
  // 9007199254740993, one more than that, to push against it.
  Require(e.id >= 1 && e.id <= (int64_t{1} << 53), "id out of range", input);
  // The branches must be `if constexpr`, since each names fields that only its own request type
  // has. A type without a branch passes with only its id checked.
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, Register>) {
          Require(ValidUsername(r.username), "register with a bad user name", input);
          Require(r.password.size() >= 8 && r.password.size() <= 128, "register password length", input);
          Require(!r.display_name.empty() && r.display_name.size() <= 24, "display name length", input);
        } else if constexpr (std::is_same_v<T, WalletDebit>) {
          Require(r.amount >= 1 && r.amount <= 1'000'000'000, "debit amount", input);
          Require(r.key.size() >= 8 && r.key.size() <= 64, "debit key", input);
          Require(r.reason == "stake" || r.reason == "chat", "debit reason", input);
        } else if constexpr (std::is_same_v<T, WalletHistory>) {
          Require(r.limit >= 1 && r.limit <= 100, "history limit", input);
        } else if constexpr (std::is_same_v<T, RewardClaim>) {
          Require(ParseDate(r.local_date).has_value(), "claim date", input);
          Require(r.key.size() >= 8 && r.key.size() <= 64, "claim key", input);
        } else if constexpr (std::is_same_v<T, MatchRoll>) {
          Require(r.nonce.size() >= 8 && r.nonce.size() <= 64, "roll nonce length", input);
          Require(r.turn >= 1 && !r.match.empty() && r.match.size() <= 64, "roll turn and match", input);
        } else if constexpr (std::is_same_v<T, MatchMove>) {
          Require(r.token >= 0 && r.token <= 3, "move token", input);
        } else if constexpr (std::is_same_v<T, MatchChat>) {
          Require(r.phrase >= 1 && r.phrase <= 22, "chat phrase", input);
          Require(r.key.size() >= 8 && r.key.size() <= 64, "chat key", input);
        } else if constexpr (std::is_same_v<T, UpdateProfile>) {
          // The size limit is asked only of a picture that is not flagged as too large; a flagged
          // one passes here whatever it holds.
          if (r.picture_jpeg && !r.picture_too_large) {
            Require(r.picture_jpeg->size() <= kPictureBytesLimit, "picture size", input);
          }
        }
      },
      e.body);
}

// One byte stream serves both targets: input that opens with the JPEG start marker goes to the
// picture decoder, the rest to the parser. No valid UTF-8 text begins with 0xff, so no well-formed
// request is lost to the decoder.
void RunOne(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (size >= 2 && data[0] == 0xff && data[1] == 0xd8) {
    if (std::optional<std::string> png = ReencodePicture(input)) {
      // A refused picture is a fine outcome and skips this check. An accepted one must be longer
      // than the 8-byte PNG signature, of which the first four bytes are compared.
      Require(png->size() > 8 && std::memcmp(png->data(), "\x89PNG", 4) == 0, "re-encoded picture is no PNG", input);
    }
    return;
  }
  auto parsed = ParseRequest(input);
  if (auto* f = std::get_if<Failure>(&parsed)) {
    // Refusing is allowed, but the refusal must be fit to send: a code, a message and a frame that
    // is not empty.
    Require(!f->code.empty() && !f->message.empty(), "failure without code or message", input);
    Require(!ErrorFrame(*f).empty(), "empty error frame", input);
  } else {
    CheckEnvelope(std::get<Envelope>(parsed), input);
  }
}

}  // namespace

// libFuzzer finds this function by its exact name, hence the C linkage. A broken rule never comes
// back as a result; it aborts inside RunOne.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunOne(data, size);
  return 0;
}

#ifndef VELMORA_LIBFUZZER
namespace {

std::string SmallJpeg(int w, int h, bool progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  // Starting from null and zero makes libjpeg allocate the output buffer itself and replace it as
  // it grows. The buffer then belongs to this function.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // Must follow jpeg_set_defaults, which clears the list of scans that this call sets up.
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  while (info.next_scanline < info.image_height) {
    // The cast wraps the value at 256, which gives a varied picture: byte 40 of row 0 is 280,
    // stored as 24.
    for (int x = 0; x < w * 3; ++x) row[x] = static_cast<unsigned char>(x * 7 + info.next_scanline * 13);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  // Only finishing flushes the last bytes and sets the final `out` and `size`, so the copy has to
  // come after it.
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&info);
  // Destroying the compressor leaves the memory buffer alone, so it is freed here.
  std::free(out);
  return bytes;
}

// Built on the first call and kept for the whole run, so references into it stay valid. No seed is
// empty, which the splice in Mutate counts on.
const std::vector<std::string>& Seeds() {
  static const std::vector<std::string> seeds = {
      R"({"type": "hello", "id": 1, "version": 1, "client": "velmora 0.2.0"})",
      R"({"type": "register", "id": 2, "username": "rosa", "password": "password1", "displayName": "Rosa", "country": "Chile"})",
      R"({"type": "login", "id": 3, "username": "rosa", "password": "password1"})",
      R"({"type": "resume", "id": 4, "session": "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG"})",
      R"({"type": "logout", "id": 5})",
      R"({"type": "get_account", "id": 6})",
      R"({"type": "update_profile", "id": 7, "displayName": "Rosa", "country": "Peru", "pictureJpeg": "/9j/4AAQSkZJRg=="})",
      R"({"type": "reset_password", "id": 8, "username": "rosa", "token": "K7QM-2WXR-9DHT", "newPassword": "password2"})",
      R"({"type": "wallet_debit", "id": 9, "key": "stake-0001", "amount": 100, "reason": "stake"})",
      R"({"type": "wallet_history", "id": 10, "limit": 20})",
      R"({"type": "rewards_status", "id": 11, "localDate": "2026-12-23"})",
      R"({"type": "claim_daily_bonus", "id": 12, "key": "daily-0001", "localDate": "2024-02-29"})",
      R"({"type": "spin", "id": 13, "key": "spin-00001", "localDate": "2026-12-23"})",
      R"({"type": "claim_extra_spin", "id": 14, "key": "extra-0001", "localDate": "2026-12-23"})",
      R"({"type": "claim_ad_bonus", "id": 15, "key": "advert-001", "localDate": "2026-12-23"})",
      R"({"type": "queue_join", "id": 16, "room": "4_PLAYER_MCH_500"})",
      R"({"type": "roll", "id": 17, "match": "0123456789abcdef0123456789abcdef", "turn": 7, "nonce": "n-0001_ab"})",
      R"({"type": "move", "id": 18, "match": "0123456789abcdef0123456789abcdef", "turn": 7, "token": 2})",
      R"({"type": "chat", "id": 19, "match": "0123456789abcdef0123456789abcdef", "phrase": 22, "key": "chat-0001"})",
      R"({"type": "leave", "id": 20, "match": "0123456789abcdef0123456789abcdef"})",
      SmallJpeg(24, 16, false),
      SmallJpeg(40, 40, true),
  };
  return seeds;
}

// Pieces that strain a JSON reader: brackets out of place, a number too large for a double
// (1e999), 2^64, half of a surrogate pair, and a byte that UTF-8 never uses.
const char* const kTokens[] = {"{",     "}",      "[",     "]",          "\"",     ":",        ",",     "\\",
                               "null",  "true",   "-1",    "0",          "1e999",  "1.5",      "\\u0000", "\\ud800",
                               "9007199254740993", "18446744073709551616", "\"id\"", "\"type\"", "\"key\"",
                               "\"amount\"", "\"localDate\"", "\"pictureJpeg\"", "\xff", "\xc3\xa9"};

// Applies one to six random edits to its own copy of a seed. All randomness comes from `rng`, so a
// seed number repeats its inputs.
std::string Mutate(std::string s, std::mt19937_64& rng) {
  // Gives an index from 0 to n - 1, and 0 for n = 0, where the modulo would divide by zero.
  auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
  int steps = 1 + static_cast<int>(rng() % 6);
  for (int i = 0; i < steps; ++i) {
    switch (rng() % 7) {
      case 0:  // flip a bit
        if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1 << (rng() % 8));
        break;
      case 1:  // set a byte
        if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng());
        break;
      case 2:  // insert a token
        s.insert(pick(s.size() + 1), kTokens[pick(std::size(kTokens))]);
        break;
      case 3:  // cut a range
        if (!s.empty()) {
          size_t at = pick(s.size());
          // The length stays within the text: with 10 bytes and `at` 7, it is 0 to 3.
          s.erase(at, pick(s.size() - at + 1));
        }
        break;
      case 4:  // duplicate a range
        // The size cap keeps repeated copying from growing the input without bound; a step adds at
        // most 63 bytes.
        if (!s.empty() && s.size() < 1 << 16) {
          size_t at = pick(s.size());
          std::string part = s.substr(at, pick(64));
          s.insert(pick(s.size() + 1), part);
        }
        break;
      case 5:  // splice another seed
      {
        const std::string& other = Seeds()[pick(Seeds().size())];
        size_t at = pick(other.size());
        // Joins a head of this input to a tail of another seed, so a request may end in JPEG bytes
        // or the reverse.
        s = s.substr(0, pick(s.size() + 1)) + other.substr(at);
        break;
      }
      case 6:  // deep nesting or a long text
        if (rng() % 2) {
          s.insert(pick(s.size() + 1), std::string(pick(40), '['));
        } else {
          // Up to 299 letters in one go, enough to overrun the 24, 64 and 128 byte limits checked
          // above.
          s.insert(pick(s.size() + 1), std::string(pick(300), 'a'));
        }
        break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 1;
  long long runs = 100000;
  double seconds = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (a == "--runs") runs = std::atoll(argv[i + 1]);
    else if (a == "--seconds") seconds = std::atof(argv[i + 1]);
    else {
      std::fprintf(stderr, "usage: server-fuzz [--seed N] [--runs N] [--seconds N]\n");
      return 2;
    }
  }
  std::mt19937_64 rng(seed);
  auto start = std::chrono::steady_clock::now();
  long long done = 0, parsed = 0;
  // The untouched seeds go first, so valid input is covered even in a very short run. They are not
  // counted in `done`.
  for (const std::string& s : Seeds()) RunOne(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  // A run count of zero or less lifts the limit; then only the time limit, if given, ends the
  // loop.
  for (; runs <= 0 || done < runs; ++done) {
    // The clock is read once in 1024 inputs to keep the loop fast, so a run can pass its time by
    // that many inputs.
    if (seconds > 0 && (done & 1023) == 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds) {
      break;
    }
    std::string input = Mutate(Seeds()[rng() % Seeds().size()], rng);
    RunOne(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    // Parsed a second time just to count how many mutants still pass as requests, a measure of how
    // deep the run reaches.
    if (std::holds_alternative<Envelope>(ParseRequest(input))) ++parsed;
  }
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("server-fuzz: %lld inputs (%lld parsed as requests) in %.1f s, seed %llu, no faults\n", done, parsed,
              took, static_cast<unsigned long long>(seed));
  return 0;
}
#endif
