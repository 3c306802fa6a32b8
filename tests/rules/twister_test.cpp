// The simulator's 64-bit Mersenne Twister gives what std::mt19937_64 gives, number for number
// and through the standard distributions, for any seed and however it was seeded.
#include "rules/twister.h"

#include <gtest/gtest.h>

#include <random>

namespace velmora::testing {
namespace {

// Zero, the standard default, small and large seeds, and seeds with every bit set.
constexpr uint64_t kSeeds[] = {0, 1, 5489, 0x5DEECE66DULL, 0x9E3779B97F4A7C15ULL, ~uint64_t{0}, ~uint64_t{0} ^ 0x5DEECE66DULL};

TEST(Twister64, GivesTheStandardNumbersOverManyRefills) {
  for (uint64_t seed : kSeeds) {
    std::mt19937_64 standard(seed);
    Twister64 twister(seed);
    // Ten refills of the state and then some.
    for (int i = 0; i < 3500; ++i) ASSERT_EQ(twister(), standard()) << "seed " << seed << ", number " << i;
  }
}

TEST(Twister64, SeededInPairsOrAgainItStartsOver) {
  for (uint64_t seed : kSeeds) {
    const uint64_t other = seed * 31 + 7;
    std::mt19937_64 a(seed), b(other);
    Twister64 x{Twister64::Unseeded{}}, y{Twister64::Unseeded{}};
    Twister64::SeedPair(x, seed, y, other);
    Twister64 reseeded(12345);
    for (int i = 0; i < 500; ++i) reseeded();  // part way through its state
    reseeded.Seed(seed);
    for (int i = 0; i < 700; ++i) {
      const uint64_t expected = a();
      ASSERT_EQ(x(), expected) << "seed " << seed << ", number " << i;
      ASSERT_EQ(reseeded(), expected) << "seed " << seed << ", number " << i;
      ASSERT_EQ(y(), b()) << "seed " << other << ", number " << i;
    }
  }
}

TEST(Twister64, TheDistributionsDrawTheSameFromIt) {
  for (uint64_t seed : kSeeds) {
    std::mt19937_64 standard(seed);
    Twister64 twister(seed);
    std::uniform_int_distribution<int> face(1, 6);
    for (int i = 0; i < 2000; ++i) {
      ASSERT_EQ(face(twister), face(standard)) << "seed " << seed << ", roll " << i;
      const int n = 1 + i % 4;
      ASSERT_EQ(std::uniform_int_distribution<int>(0, n - 1)(twister), std::uniform_int_distribution<int>(0, n - 1)(standard));
    }
  }
}

}  // namespace
}  // namespace velmora::testing
