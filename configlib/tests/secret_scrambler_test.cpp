/*
 * Tests ScrambleBlock and UnscrambleBlock on 128-byte blocks with a fixed known-answer vector,
 * round trips over random data and keys, the five field keys against each other, a wrong key, and
 * several threads scrambling at once. Each test copies a plaintext block, scrambles it in place
 * through data(), and compares whole std::array values, so a single changed byte fails the check.
 */
#include "configlib/secret_scrambler.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

using Block = std::array<uint8_t, 128>;

// The five secret-field keys; the round-trip test uses them as its first five keys, and the other
// tests loop over all of them.
constexpr uint32_t kFieldKeys[] = {kScrambleKeySave1, kScrambleKeySave2, kScrambleKeySave3,
                                   kScrambleKeySave4, kScrambleKeyAdminPwd};

// Takes the block by value and scrambles the copy, so the caller's plaintext stays intact for
// later comparison.
Block scrambled(Block b, uint32_t key) {
  ScrambleBlock(b.data(), key);
  return b;
}

TEST(SecretScrambler, KnownAnswer) {
  // Bytes 0..127 under the Save1 key. Computed with a short Python script written from the
  // algorithm text (add 17*(i+1), XOR words with the key, exchange words 2k <-> (2k+9)%16 in each
  // half, XOR bytes with the low 8 bits of the LCG state*214013+2531011 output (state>>16)&0x7FFF
  // seeded with the key), not by running this library.
  const Block expected = {
      0x27, 0xe3, 0x31, 0x96, 0x05, 0xbb, 0x19, 0x4c, 0x70, 0x96, 0xc0, 0x37, 0x18, 0x50, 0x2c,
      0xed, 0xd8, 0x41, 0x7c, 0x85, 0x48, 0xcd, 0x76, 0x6c, 0x26, 0x73, 0xfe, 0xb5, 0x36, 0xb2,
      0xda, 0xe8, 0x17, 0xc1, 0x33, 0x3f, 0x98, 0x1d, 0x4f, 0x55, 0x6c, 0x88, 0xdd, 0xd8, 0x1a,
      0x90, 0xd0, 0x61, 0xc7, 0x16, 0x50, 0x52, 0xf8, 0x68, 0x1d, 0x9f, 0x63, 0xba, 0xb5, 0x4f,
      0x65, 0x98, 0xa8, 0x0d, 0x39, 0x5f, 0xea, 0x62, 0x67, 0x35, 0x1a, 0xfd, 0x9c, 0xbd, 0x60,
      0x96, 0x39, 0xaf, 0x1c, 0x6f, 0x1e, 0x08, 0x9c, 0x44, 0xa8, 0x46, 0x4e, 0x15, 0xf8, 0xcf,
      0xf7, 0xa1, 0xf6, 0xeb, 0x53, 0x35, 0x66, 0xd6, 0xff, 0x7e, 0x7a, 0x1a, 0x52, 0xa3, 0x98,
      0x45, 0x53, 0xfe, 0xfd, 0x37, 0xd7, 0xe5, 0xe2, 0x9f, 0x4a, 0xec, 0x5e, 0x56, 0xb0, 0x95,
      0xcd, 0xcc, 0x8c, 0x43, 0xf0, 0x71, 0xc1, 0xfb,
  };
  Block plain;
  // Plaintext byte i is i, 0 through 127, the input the expected table was computed from.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i);

  Block b = plain;
  ScrambleBlock(b.data(), kScrambleKeySave1);
  EXPECT_EQ(b, expected);
  UnscrambleBlock(b.data(), kScrambleKeySave1);
  EXPECT_EQ(b, plain);
}

TEST(SecretScrambler, RoundTripsRandomBlocksAndKeys) {
  // A fixed seed gives the same 200 blocks and keys on every run, so a failure can be reproduced.
  std::mt19937 gen(20240611);
  std::uniform_int_distribution<uint32_t> word;
  for (int n = 0; n < 200; ++n) {
    Block plain;
    for (auto& byte : plain) byte = static_cast<uint8_t>(word(gen));
    // Iterations 0 to 4 use the field keys in order; from 5 on, the key is a random 32-bit word.
    const uint32_t key = n < 5 ? kFieldKeys[n] : word(gen);

    Block b = plain;
    ScrambleBlock(b.data(), key);
    EXPECT_NE(b, plain) << "key " << key;
    UnscrambleBlock(b.data(), key);
    // ASSERT stops the loop at the first failed round trip, while an unchanged block is only
    // reported.
    ASSERT_EQ(b, plain) << "key " << key;
  }
}

TEST(SecretScrambler, ZeroBlockDoesNotStayZero) {
  const Block zero{};
  for (uint32_t key : kFieldKeys) EXPECT_NE(scrambled(zero, key), zero) << key;
}

TEST(SecretScrambler, FieldKeysGiveDifferentResults) {
  Block plain{};
  plain[4] = 'a';  // a short user name, as in Save1
  // Compares each unordered pair of the five keys, ten pairs in all, on the same block.
  for (size_t i = 0; i < std::size(kFieldKeys); ++i) {
    for (size_t j = i + 1; j < std::size(kFieldKeys); ++j) {
      EXPECT_NE(scrambled(plain, kFieldKeys[i]), scrambled(plain, kFieldKeys[j])) << i << "," << j;
    }
  }
}

TEST(SecretScrambler, WrongKeyDoesNotUnscramble) {
  Block plain;
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(3 * i);
  Block b = scrambled(plain, kScrambleKeySave2);
  // Scrambles with Save2 and unscrambles with Save3, so the plaintext must not come back.
  UnscrambleBlock(b.data(), kScrambleKeySave3);
  EXPECT_NE(b, plain);
}

// The generator is process-wide; concurrent scrambles must each see their own seeded sequence.
TEST(SecretScrambler, ConcurrentCallersGetSingleThreadedResults) {
  Block plain;
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + 1);
  std::vector<Block> expected;
  // Expected outputs are computed single-threaded before any thread starts.
  for (uint32_t key : kFieldKeys) expected.push_back(scrambled(plain, key));

  // Each counter is written only by its own thread and read after join, so the counters need no
  // lock.
  std::vector<int> mismatches(std::size(kFieldKeys), 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < std::size(kFieldKeys); ++t) {
    // t is captured by value so each thread keeps its own index; everything else is shared by
    // reference and only read.
    threads.emplace_back([&, t] {
      for (int n = 0; n < 10000; ++n) {
        Block b = plain;
        ScrambleBlock(b.data(), kFieldKeys[t]);
        if (b != expected[t]) ++mismatches[t];
        UnscrambleBlock(b.data(), kFieldKeys[t]);
        if (b != plain) ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < mismatches.size(); ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
