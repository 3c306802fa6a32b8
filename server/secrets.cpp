/*
 * Uses libsodium to make random tokens and ids, to hash tokens and passwords, and to convert
 * Base64. InitSecrets is to run before the rest. Making and checking a password hash each hold a
 * slot of one process-wide gate; token work does not. Tokens are hashed without a salt, so equal
 * tokens give equal hashes and can be looked up by them, whereas a password hash carries its own
 * salt and has to go through VerifyPassword.
 */
#include "server/secrets.h"

#include <sodium.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace velmora::server {
namespace {

// Bounds the memory that password hashing takes at once.
class HashGate {
 public:
  explicit HashGate(int slots) : free_(slots) {}
  void Enter() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return free_ > 0; });
    --free_;
  }
  void Leave() {
    {
      std::lock_guard lock(mutex_);
      ++free_;
    }
    cv_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int free_;
};

HashGate& Gate() {
  // Four slots at 64 MiB each keep password hashing to about 256 MiB.
  static HashGate gate(4);
  return gate;
}

// Holds a slot for as long as the object lives, so the early return in HashPassword gives it back
// too.
struct Held {
  Held() { Gate().Enter(); }
  ~Held() { Gate().Leave(); }
};

std::string Hex(const unsigned char* p, size_t n) {
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), p, n);
  out.pop_back();
  return out;
}

}  // namespace

void InitSecrets() {
  // sodium_init returns 1 when it has already run, so a repeated call passes; only -1 is a
  // failure.
  if (sodium_init() < 0) {
    std::fprintf(stderr, "velmora-server: libsodium cannot start\n");
    std::abort();
  }
}

std::string NewToken() {
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  // 32 bytes make 43 characters; the buffer also has room for the closing NUL, which the resize
  // below cuts off.
  std::string out(sodium_base64_ENCODED_LEN(sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), raw, sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.find('\0'));
  sodium_memzero(raw, sizeof raw);
  return out;
}

namespace {
constexpr char kTypable[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
}

std::string NewResetToken() {
  std::string out;
  for (int i = 0; i < 12; ++i) {
    if (i > 0 && i % 4 == 0) out += '-';
    out += kTypable[randombytes_uniform(32)];
  }
  return out;
}

// Upper-casing comes before the look-alikes, so "o1l-i" becomes "0111". The result has no dashes
// although NewResetToken writes them, so a token has to pass through here before it is hashed for
// storing as well as for looking up.
std::string NormalizeResetToken(std::string_view typed) {
  std::string out;
  for (char c : typed) {
    if (c == '-' || c == ' ') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == 'O') c = '0';
    if (c == 'I' || c == 'L') c = '1';
    out += c;
  }
  return out;
}

std::string NewAccountId() {
  unsigned char raw[16];
  randombytes_buf(raw, sizeof raw);
  return Hex(raw, sizeof raw);
}

std::string HashToken(std::string_view token) {
  unsigned char out[32];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
  return Hex(out, sizeof out);
}

std::string HashPassword(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  Held held;
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return {};
  }
  return out;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
  Held held;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void VerifyNothing(std::string_view password) {
  // Made once, on the first call. HashPassword gives its slot back before VerifyPassword asks for
  // one, so a call does not hold two.
  static const std::string dummy = HashPassword("a password nobody has");
  VerifyPassword(dummy, password);
}

std::string ToBase64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

std::optional<std::string> FromBase64(std::string_view text, size_t max_bytes) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // Line breaks are skipped. Because `end` is passed, sodium_base642bin returns 0 even when it
  // stops at a bad character, so whether the whole text was read must be tested here.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), "\r\n",
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size() || len > max_bytes) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

}  // namespace velmora::server
