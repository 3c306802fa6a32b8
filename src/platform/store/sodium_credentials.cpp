/*
 * Seals secrets under a key kept in a file and hands the sealed text to the preferences store. The
 * constructor reads or creates the key, falling back to a random one in memory, and Store and Load
 * then use it until the destructor wipes it. Store packs name and secret, encrypts them and
 * encodes the result as Base64; Load undoes this through OpenSealed, which CheckerFor also uses
 * with its own copy of the key. Failures end up as text in lastError_ instead of exceptions.
 */
#include "platform/store/sodium_credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/store/keep_aside.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr size_t kKeyBytes = crypto_secretbox_KEYBYTES;

bool SodiumReady() {
  // sodium_init returns 1 when the library was already started, so only a negative result is a
  // failure. The static keeps the first answer for later calls.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

enum class KeyRead { kRead, kMissing, kInvalid, kError };

// Reaching the end of the file before `n` bytes counts as failure, which ReadKey also uses to find
// out that nothing follows the key.
bool ReadAll(int fd, unsigned char* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::read(fd, out + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

bool WriteAll(int fd, const unsigned char* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t put = ::write(fd, data + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// Reads the key from `file`, tightening its permissions to 0600 on the way. Symbolic
// links, other kinds of files, files of other users and files of the wrong size are invalid.
KeyRead ReadKey(const fs::path& file, unsigned char* key, std::string* error) {
  // O_NONBLOCK keeps a named pipe at this path from blocking the open, and O_NOFOLLOW makes a
  // symbolic link fail with ELOOP, reported below as invalid.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) return KeyRead::kMissing;
    *error = file.string() + ": " + std::strerror(err);
    return err == ELOOP ? KeyRead::kInvalid : KeyRead::kError;
  }
  struct stat st;
  KeyRead result = KeyRead::kRead;
  if (::fstat(fd, &st) != 0) {
    *error = file.string() + ": " + std::strerror(errno);
    result = KeyRead::kError;
  } else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    *error = file.string() + " is not a file of this user";
    result = KeyRead::kInvalid;
  } else {
    // The mask holds every permission bit except the owner's read and write: 0600 gives 0 and is
    // left alone, 0644 gives 044 and is tightened. When tightening fails, the message is set but
    // the key is still read.
    if ((st.st_mode & 07177) != 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
      *error = file.string() + ": cannot restrict access: " + std::strerror(errno);
    unsigned char extra;
    // The size comes from fstat, so the read of one extra byte must fail too; this catches a file
    // that grew in between.
    if (st.st_size != static_cast<off_t>(kKeyBytes) || !ReadAll(fd, key, kKeyBytes) || ReadAll(fd, &extra, 1)) {
      *error = file.string() + " does not hold a key";
      result = KeyRead::kInvalid;
    }
  }
  ::close(fd);
  return result;
}

// Writes a fresh random key to `file`, which must not exist yet. The key is written to a
// private temporary file first and linked into place, so a crash never leaves half a key.
KeyRead CreateKey(const fs::path& file, unsigned char* key, std::string* error) {
  randombytes_buf(key, kKeyBytes);
  auto writeNew = [&](const fs::path& path) -> bool {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    // The umask can take bits away from the mode given to open, so it is set again here. The fsync
    // comes before the link, so the final name does not appear ahead of the key's bytes.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, key, kKeyBytes) && ::fsync(fd) == 0;
    int err = errno;
    ::close(fd);
    if (!ok) {
      ::unlink(path.c_str());
      errno = err;
    }
    return ok;
  };

  fs::path temp = file;
  temp += ".new-" + std::to_string(::getpid()) + "-" + std::to_string(randombytes_random());
  if (writeNew(temp)) {
    // link fails on an existing name, so a key already in place is not replaced. The temporary
    // name goes either way, and errno is saved before that.
    int linked = ::link(temp.c_str(), file.c_str());
    int err = errno;
    ::unlink(temp.c_str());
    if (linked == 0) {
      SyncDirectory(file.parent_path());
      return KeyRead::kRead;
    }
    if (err == EEXIST) return ReadKey(file, key, error);  // another copy of the game made it first
    if (err != EPERM && err != EOPNOTSUPP && err != EXDEV && err != EMLINK) {
      *error = file.string() + ": " + std::strerror(err);
      return KeyRead::kError;
    }
  }
  // No temporary file or no hard links here: create the key file itself, exclusively.
  if (writeNew(file)) {
    SyncDirectory(file.parent_path());
    return KeyRead::kRead;
  }
  int err = errno;
  // The key made above is overwritten in the buffer by the one in the file, so both copies of the
  // game seal with the same key.
  if (err == EEXIST) return ReadKey(file, key, error);
  *error = file.string() + ": " + std::strerror(err);
  return KeyRead::kError;
}

// Opens a sealed value of `name`; no value when it is damaged, not Base64, sealed under
// another key or for another name.
std::optional<std::string> OpenSealed(const unsigned char* key, const std::string& name, const std::string& text,
                                      std::string* error) {
  // Four Base64 characters carry three bytes, and the extra 3 covers an incomplete last group: 68
  // characters get 54 bytes of room.
  std::vector<unsigned char> sealed(text.size() / 4 * 3 + 3);
  size_t sealedSize = 0;
  const char* end = nullptr;
  // Decoding stops at the first foreign character, so `end` must reach the end of the text. The
  // smallest valid size is nonce, tag, name and zero byte: 24 + 16 + 8 + 1 = 49 for a name of 8
  // characters and an empty secret. This check also keeps the subtractions and the index
  // plain[name.size()] below in range.
  if (sodium_base642bin(sealed.data(), sealed.size(), text.data(), text.size(), nullptr, &sealedSize, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size() ||
      sealedSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + name.size() + 1) {
    *error = "the stored value for " + name + " is damaged";
    return std::nullopt;
  }
  const size_t boxSize = sealedSize - crypto_secretbox_NONCEBYTES;
  std::vector<unsigned char> plain(boxSize - crypto_secretbox_MACBYTES);
  // The name is compared only once the box has opened, and the zero byte after it stops a name
  // from matching the start of a longer one.
  if (crypto_secretbox_open_easy(plain.data(), sealed.data() + crypto_secretbox_NONCEBYTES, boxSize, sealed.data(),
                                 key) != 0 ||
      std::memcmp(plain.data(), name.data(), name.size()) != 0 || plain[name.size()] != 0) {
    sodium_memzero(plain.data(), plain.size());
    *error = "the stored value for " + name + " does not open";
    return std::nullopt;
  }
  std::string secret(reinterpret_cast<const char*>(plain.data()) + name.size() + 1, plain.size() - name.size() - 1);
  sodium_memzero(plain.data(), plain.size());
  return secret;
}

}  // namespace

// Creates no key file, though ReadKey may still tighten the permissions of an existing one. Copies
// of the returned check share one key buffer, which is wiped when the last of them goes.
SealedCheck SodiumCredentialStore::CheckerFor(const fs::path& dataDir) {
  if (!SodiumReady()) return {};
  using Key = std::array<unsigned char, kKeyBytes>;
  std::shared_ptr<Key> key(new Key{}, [](Key* k) {
    sodium_memzero(k->data(), k->size());
    delete k;
  });
  std::string error;
  if (ReadKey(dataDir / "credential.key", key->data(), &error) != KeyRead::kRead) return {};
  return [key](const std::string& name, const std::string& sealed) {
    std::string error;
    std::optional<std::string> secret = OpenSealed(key->data(), name, sealed, &error);
    if (secret && !secret->empty()) sodium_memzero(secret->data(), secret->size());
    return secret.has_value();
  };
}

SodiumCredentialStore::SodiumCredentialStore(SqlitePreferencesStore& store, const fs::path& dataDir)
    : store_(store), keyFile_(dataDir / "credential.key") {
  if (!SodiumReady()) {
    lastError_ = "libsodium could not start";
    return;
  }
  ready_ = true;
  keyPersistent_ = LoadOrCreateKey();
  // Replaces whatever the failed attempt left in key_, so Store and Load still work together
  // during this run.
  if (!keyPersistent_) randombytes_buf(key_.data(), key_.size());
}

SodiumCredentialStore::~SodiumCredentialStore() {
  sodium_memzero(key_.data(), key_.size());
}

// A missing key file leads to a new key, and an invalid one does too once it has been moved aside.
// On kError the file stays where it is and the result is false.
bool SodiumCredentialStore::LoadOrCreateKey() {
  std::error_code ec;
  fs::create_directories(keyFile_.parent_path(), ec);
  std::string error;
  KeyRead r = ReadKey(keyFile_, key_.data(), &error);
  // Without the key that sealed them, the stored secrets are lost: the player is told once.
  if (r != KeyRead::kRead && store_.HasCredentials())
    notice_ = "The saved password could not be read; please type it again.";
  if (r == KeyRead::kInvalid) {
    KeptAside kept = KeepAside(keyFile_, "invalid", {});
    r = kept.moved ? KeyRead::kMissing : KeyRead::kError;
    if (!kept.moved) error += "; " + kept.error;
  }
  if (r == KeyRead::kMissing) r = CreateKey(keyFile_, key_.data(), &error);
  // Can hold text even on success, for instance why an invalid key file was replaced.
  lastError_ = error;
  return r == KeyRead::kRead;
}

void SodiumCredentialStore::Store(const std::string& key, const std::string& secret) {
  if (!ready_) {
    lastError_ = "libsodium could not start";
    return;
  }
  // The name is sealed with the secret, so a value copied under another name does not open.
  std::vector<unsigned char> plain(key.size() + 1 + secret.size());
  std::memcpy(plain.data(), key.data(), key.size());
  plain[key.size()] = 0;
  if (!secret.empty()) std::memcpy(plain.data() + key.size() + 1, secret.data(), secret.size());

  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  // Each call draws a new nonce, since reusing one under the same key would break the encryption.
  // It is stored in front of the box because opening needs it.
  randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES, plain.data(), plain.size(), sealed.data(),
                        key_.data());
  sodium_memzero(plain.data(), plain.size());

  // The length includes the closing NUL: 49 sealed bytes give 69, and the resize below leaves 68
  // characters.
  const size_t textSize = sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text(textSize, '\0');
  sodium_bin2base64(text.data(), textSize, sealed.data(), sealed.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  if (store_.SetCredential(key, text))
    lastError_.clear();
  else
    lastError_ = store_.lastError();
}

// A missing value leaves lastError_ as it was, while one that does not open sets it, and success
// clears it.
std::string SodiumCredentialStore::Load(const std::string& key) const {
  if (!ready_) return {};
  std::optional<std::string> text = store_.GetCredential(key);
  if (!text) return {};
  std::optional<std::string> secret = OpenSealed(key_.data(), key, *text, &lastError_);
  if (!secret) return {};
  lastError_.clear();
  return std::move(*secret);
}

}  // namespace velmora
