#pragma once
// Passwords, session tokens and reset tokens. Passwords are kept as argon2id strings;
// tokens are random 256-bit values handed to their owner once and kept only as hashes.
#include <optional>
#include <string>
#include <string_view>

namespace velmora::server {

// Aborts when libsodium cannot start (no source of randomness).
void InitSecrets();

// A random 256-bit token in Base64url without padding.
std::string NewToken();
// A one-time reset token a person can type: 12 characters of an alphabet without look-alikes
// (60 bits), written in groups of four, "K7QM-2WXR-9DHT".
std::string NewResetToken();
// The reset token as typed, in the form it was issued: upper case, dashes and spaces dropped,
// look-alikes (O, I, L) read as the digits they resemble.
std::string NormalizeResetToken(std::string_view typed);
// A random 128-bit identifier in hex.
std::string NewAccountId();
// The form a token is stored and looked up in (BLAKE2b-256, hex).
std::string HashToken(std::string_view token);

// argon2id with the interactive limits; at most a few hashes run at once, since each takes
// 64 MiB for about a tenth of a second. Empty when out of memory.
std::string HashPassword(std::string_view password);
bool VerifyPassword(const std::string& hash, std::string_view password);
// Spends the time of one verification, so an unknown user name answers as slowly as a
// wrong password.
void VerifyNothing(std::string_view password);

// Standard Base64 with padding.
std::string ToBase64(std::string_view bytes);
std::optional<std::string> FromBase64(std::string_view text, size_t max_bytes);

}  // namespace velmora::server
