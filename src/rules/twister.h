#pragma once
// The 64-bit Mersenne Twister, number for number the standard library's std::mt19937_64, for
// loops that play many short matches, each from a seed of its own: its state is refilled
// without a branch per word (whether a word is odd is a coin toss, and a mispredicted branch
// each time costs more than the arithmetic), and two generators can be seeded side by side,
// the one's long chain of multiplications filling the other's wait. Any standard distribution
// draws the same numbers from it as from std::mt19937_64.
#include <array>
#include <cstdint>
#include <limits>

namespace velmora {

class Twister64 {
 public:
  using result_type = uint64_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }

  explicit Twister64(uint64_t seed = 5489u) { Seed(seed); }
  // A generator to be seeded by SeedPair before it draws: not seeded twice.
  struct Unseeded {};
  explicit Twister64(Unseeded) {}

  void Seed(uint64_t seed) {
    x_[0] = seed;
    for (int i = 1; i < kN; ++i) x_[i] = Next(x_[i - 1], i);
    index_ = kN;
  }
  // Seeds `a` and `b` at once.
  static void SeedPair(Twister64& a, uint64_t seedA, Twister64& b, uint64_t seedB) {
    a.x_[0] = seedA;
    b.x_[0] = seedB;
    for (int i = 1; i < kN; ++i) {
      a.x_[i] = Next(a.x_[i - 1], i);
      b.x_[i] = Next(b.x_[i - 1], i);
    }
    a.index_ = b.index_ = kN;
  }

  result_type operator()() {
    if (index_ >= kN) Refill();
    uint64_t y = x_[index_++];
    y ^= (y >> 29) & 0x5555555555555555ULL;
    y ^= (y << 17) & 0x71d67fffeda60000ULL;
    y ^= (y << 37) & 0xfff7eee000000000ULL;
    y ^= y >> 43;
    return y;
  }

 private:
  static constexpr int kN = 312, kM = 156;
  static constexpr uint64_t kUpper = ~uint64_t{0} << 31, kLower = ~kUpper, kMatrix = 0xb5026f5aa96619e9ULL;

  static uint64_t Next(uint64_t previous, int i) {
    return 6364136223846793005ULL * (previous ^ (previous >> 62)) + static_cast<uint64_t>(i);
  }
  static uint64_t Twist(uint64_t from, uint64_t upper, uint64_t lower) {
    const uint64_t y = (upper & kUpper) | (lower & kLower);
    return from ^ (y >> 1) ^ ((uint64_t{0} - (y & 1)) & kMatrix);
  }
  void Refill() {
    for (int k = 0; k < kN - kM; ++k) x_[k] = Twist(x_[k + kM], x_[k], x_[k + 1]);
    for (int k = kN - kM; k < kN - 1; ++k) x_[k] = Twist(x_[k + kM - kN], x_[k], x_[k + 1]);
    x_[kN - 1] = Twist(x_[kM - 1], x_[kN - 1], x_[0]);
    index_ = 0;
  }

  std::array<uint64_t, kN> x_;
  int index_ = kN;
};

}  // namespace velmora
