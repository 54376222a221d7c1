#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<uint32_t> Draw(TRandom& random, int count) {
    std::vector<uint32_t> out(static_cast<size_t>(count));
    for (uint32_t& value : out) {
        value = random.Next();
    }
    return out;
}

TEST(RandomTest, SeedGivesThePublishedSequence) {
    TRandom random;
    random.Seed(5489);
    const std::vector<uint32_t> expected = {3499211612u, 581869302u, 3890346734u, 3586334585u,
                                            545404204u};
    EXPECT_EQ(Draw(random, 5), expected);
}

TEST(RandomTest, TenThousandthOutputOfTheDefaultSeed) {
    // The figure that every conforming MT19937 gives: it runs through sixteen regenerations.
    TRandom random;
    random.Seed(5489);
    uint32_t last = 0;
    for (int i = 0; i < 10000; ++i) {
        last = random.Next();
    }
    EXPECT_EQ(last, 4123659995u);
}

TEST(RandomTest, SeedArrayGivesThePublishedSequence) {
    const uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
    TRandom random;
    random.SeedArray(key, 4);
    const std::vector<uint32_t> expected = {1067595299u, 955945823u, 477289528u, 4107218783u,
                                            4228976476u};
    EXPECT_EQ(Draw(random, 5), expected);
}

TEST(RandomTest, SeedMatchesTheStandardEngineForManySeeds) {
    for (const uint32_t seed : {0u, 1u, 5489u, 19650218u, 0x80000000u, 0xFFFFFFFFu}) {
        TRandom random;
        random.Seed(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 1500; ++i) {
            ASSERT_EQ(random.Next(), reference()) << "seed " << seed << " output " << i;
        }
    }
}

TEST(RandomTest, ReseedingRestartsTheSequence) {
    TRandom random;
    random.Seed(5489);
    Draw(random, 700);
    random.Seed(5489);
    EXPECT_EQ(random.Next(), 3499211612u);

    const uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
    random.SeedArray(key, 4);
    EXPECT_EQ(random.Next(), 1067595299u);
}

TEST(RandomTest, DefaultGeneratorsAgreeAndUseTheFixedKey) {
    TRandom first;
    TRandom second;
    const std::vector<uint32_t> sequence = Draw(first, 1000);
    EXPECT_EQ(Draw(second, 1000), sequence);

    const uint32_t key[] = {0xd4c4cf4bu, 0x3e2019a7u, 0xe6489797u, 0x5746fcb5u};
    TRandom keyed;
    keyed.Seed(1);
    keyed.SeedArray(key, 4);
    EXPECT_EQ(Draw(keyed, 1000), sequence);

    TRandom plain;
    plain.Seed(5489);
    EXPECT_NE(Draw(plain, 1000), sequence);
}

TEST(RandomTest, EmptyKeyReadsNoKeyWord) {
    // With no key word to add, an empty key mixes as a one-word key of 0 does: the position term
    // j is 0 in both.
    const uint32_t zero[] = {0};
    TRandom reference;
    reference.SeedArray(zero, 1);
    const std::vector<uint32_t> expected = Draw(reference, 700);

    TRandom nullKey;
    nullKey.SeedArray(nullptr, 0);
    EXPECT_EQ(Draw(nullKey, 700), expected);

    const uint32_t ignored[] = {12345};
    TRandom negative;
    negative.SeedArray(ignored, -3);
    EXPECT_EQ(Draw(negative, 700), expected);
}

// Seed 5489 begins with a = 3499211612 and b = 581869302: a >> 5 = 109350362, b >> 6 = 9091707.
constexpr double kFirstUnitReal = (109350362.0 * 67108864.0 + 9091707.0) / 9007199254740992.0;

TEST(RandomScalingTest, UnitRealUsesTwoOutputsInOrder) {
    TRandom random;
    random.Seed(5489);
    EXPECT_EQ(RandomUnitReal(random), kFirstUnitReal);
    EXPECT_EQ(random.Next(), 3890346734u);
}

struct RangeCase {
    int a;
    int b;
    int expected; // a + trunc(0.8147236863931789 * (b - a + 1))
};

class RandomIntInRangeTest : public testing::TestWithParam<RangeCase> {};

TEST_P(RandomIntInRangeTest, ScalesTheFirstUnitReal) {
    TRandom random;
    random.Seed(5489);
    EXPECT_EQ(RandomIntInRange(random, GetParam().a, GetParam().b), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RandomIntInRangeTest,
                         testing::Values(RangeCase{0, 9, 8}, RangeCase{1, 6, 5},
                                         RangeCase{-5, 5, 3}, RangeCase{7, 7, 7},
                                         RangeCase{0, 1, 1},
                                         // The span does not fit an int: 2^32 * u - 2^31.
                                         RangeCase{INT_MIN, INT_MAX, 1351727940}));

TEST(RandomScalingTest, IntRangeStaysWithinBounds) {
    TRandom random;
    for (int i = 0; i < 20000; ++i) {
        const int v = RandomIntInRange(random, -3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 4);
    }
}

TEST(RandomScalingTest, UnitFloatScalesOneOutput) {
    TRandom random;
    random.Seed(5489);
    EXPECT_EQ(RandomUnitFloat(random), static_cast<float>(3499211612.0 * 2.3283063671497593e-10));
    EXPECT_EQ(random.Next(), 581869302u);
}

TEST(RandomScalingTest, UnitFloatOfTheLargestOutputsStaysBelowOne) {
    // The factor is a little below 2^-32: 0xFFFFFFFF times it is 1 - 3.0e-8, below the midpoint
    // 1 - 2^-25 between the largest float under 1 and 1, so no output rounds up to 1. Find an
    // output of at least 0xFFFFFF80 (where an exact 2^-32 would give 1) with the standard engine.
    std::mt19937 reference(5489);
    long long index = 0;
    while (reference() < 0xFFFFFF80u) {
        ++index;
    }
    TRandom random;
    random.Seed(5489);
    for (long long i = 0; i < index; ++i) {
        random.Next();
    }
    EXPECT_EQ(RandomUnitFloat(random), std::nextafter(1.0f, 0.0f));
}

} // namespace
