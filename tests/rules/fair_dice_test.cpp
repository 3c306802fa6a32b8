#include "rules/fair_dice.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <random>

namespace velmora::fair {
namespace {

// "n7" and the like, built so that GCC 12 does not take a literal joined to a number for an
// overlapping copy.
std::string Numbered(const char* prefix, int n) {
  std::string out = prefix;
  out += std::to_string(n);
  return out;
}

std::string Bytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xff);
  return s;
}

TEST(FairDice, HashesMatchPublishedVectors) {
  EXPECT_EQ(ToHex(Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(ToHex(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(ToHex(Sha256(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(ToHex(HmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

// Every length around the block and padding boundaries, and keys longer than a block, against
// the system's own library.
TEST(FairDice, AgreesWithOpenSslAtEveryBoundary) {
  std::mt19937 rng(7);
  for (size_t len = 0; len <= 200; ++len) {
    std::string data = Bytes(rng, len);
    std::string key = Bytes(rng, len % 130);
    std::array<unsigned char, 32> want{};
    EVP_Digest(data.data(), data.size(), want.data(), nullptr, EVP_sha256(), nullptr);
    EXPECT_EQ(ToHex(Sha256(data)), ToHex(std::string_view(reinterpret_cast<char*>(want.data()), 32))) << len;
    unsigned int n = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), want.data(), &n);
    EXPECT_EQ(ToHex(HmacSha256(key, data)), ToHex(std::string_view(reinterpret_cast<char*>(want.data()), 32))) << len;
  }
}

TEST(FairDice, HexRoundTripsAndRefusesGarbage) {
  std::mt19937 rng(3);
  std::string bytes = Bytes(rng, 32);
  EXPECT_EQ(FromHex(ToHex(bytes)), bytes);
  EXPECT_EQ(FromHex("0aFf"), std::string("\x0a\xff", 2));
  for (const char* bad : {"abc", "zz", "0g", "  "}) EXPECT_FALSE(FromHex(bad).has_value()) << bad;
}

TEST(FairDice, RollsFollowFromEveryInputAndAreUniform) {
  std::string seed(32, '\x11');
  int value = RollValue(seed, "m1", 1, 0, "nonce-aaaa");
  EXPECT_EQ(value, RollValue(seed, "m1", 1, 0, "nonce-aaaa"));
  // Turn, seat, nonce, match and seed each take part in the value: across many changes of one
  // of them the value must change often.
  auto changes = [&](auto vary) {
    int differ = 0;
    for (int i = 0; i < 60; ++i) differ += vary(i) != value;
    return differ;
  };
  EXPECT_GT(changes([&](int i) { return RollValue(seed, "m1", 2 + i, 0, "nonce-aaaa"); }), 30);
  EXPECT_GT(changes([&](int i) { return RollValue(seed, "m1", 1, 1 + i % 3, Numbered("nonce-", i)); }), 30);
  EXPECT_GT(changes([&](int i) { return RollValue(seed, Numbered("m", i + 2), 1, 0, "nonce-aaaa"); }), 30);
  EXPECT_GT(changes([&](int i) { return RollValue(std::string(32, static_cast<char>(i + 20)), "m1", 1, 0, "nonce-aaaa"); }), 30);

  std::array<int, 7> count{};
  constexpr int kRolls = 60000;
  for (int t = 1; t <= kRolls; ++t) {
    int v = RollValue(seed, "m1", t, t % 4, "n");
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 6);
    ++count[v];
  }
  // Chi-square with 5 degrees of freedom; 20.5 is its 0.999 quantile. The inputs are fixed, so
  // this is a check of the derivation, not a draw that may fail by chance.
  double chi = 0;
  for (int v = 1; v <= 6; ++v) chi += (count[v] - kRolls / 6.0) * (count[v] - kRolls / 6.0) / (kRolls / 6.0);
  EXPECT_LT(chi, 20.5);
}

TEST(FairDice, VerifyFindsEveryKindOfTampering) {
  std::string seed = "0123456789abcdef0123456789abcdef";
  std::string commitment = Commitment(seed);
  std::vector<RollRecord> rolls;
  for (int t = 1; t <= 143; ++t) rolls.push_back({t, t % 4, Numbered("n", t), RollValue(seed, "m", t, t % 4, Numbered("n", t))});

  DiceCheck good = Verify(commitment, ToHex(seed), "m", rolls);
  EXPECT_TRUE(good.ok());
  EXPECT_EQ(good.verified, 143);
  EXPECT_EQ(good.total, 143);
  std::string upper = commitment;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(Verify(upper, ToHex(seed), "m", rolls).ok());

  auto changed = rolls;
  changed[40].value = changed[40].value % 6 + 1;
  DiceCheck bad = Verify(commitment, ToHex(seed), "m", changed);
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.verified, 142);
  EXPECT_EQ(bad.badTurns, std::vector<int64_t>{41});

  // Another seed that reproduces the rolls cannot match the commitment.
  std::string other = "ffffffffffffffffffffffffffffffff";
  std::vector<RollRecord> forged = rolls;
  for (auto& r : forged) r.value = RollValue(other, "m", r.turn, r.seat, r.nonce);
  DiceCheck swapped = Verify(commitment, ToHex(other), "m", forged);
  EXPECT_FALSE(swapped.seedMatches);
  EXPECT_FALSE(swapped.ok());

  // Rolls moved to another match do not verify, and a seed that is no hex verifies nothing.
  EXPECT_FALSE(Verify(commitment, ToHex(seed), "m2", rolls).ok());
  DiceCheck garbage = Verify(commitment, "not hex", "m", rolls);
  EXPECT_FALSE(garbage.ok());
  EXPECT_EQ(garbage.verified, 0);
  EXPECT_TRUE(Verify(commitment, ToHex(seed), "m", {}).ok());
}

}  // namespace
}  // namespace velmora::fair
