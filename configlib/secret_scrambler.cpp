// Scramble of the 128-byte secret blocks. The byte stream of step 4 comes from the runtime's
// srand/rand so that blocks stay exchangeable with devices using the same runtime.
#include "configlib/secret_scrambler.h"

#include <cstring>
#include <mutex>

#include "platform/byte_order.h"
#include "platform/crt.h"

namespace {

constexpr size_t kBlockSize = 128;
constexpr size_t kWords = kBlockSize / 4;

// The generator is process-wide: one seeded run of 128 draws must not interleave with another.
std::mutex generatorMutex;

uint32_t loadWord(const uint8_t* b, size_t j) { return zep::platform::loadLe32(b + 4 * j); }

void storeWord(uint8_t* b, size_t j, uint32_t value) { zep::platform::storeLe32(b + 4 * j, value); }

void xorKey(uint8_t* b, uint32_t key) {
  for (size_t j = 0; j < kWords; ++j) storeWord(b, j, loadWord(b, j) ^ key);
}

// Exchanges word 2k with word (2k + 9) mod 16 inside each 16-word half; its own inverse.
void exchangeWords(uint8_t* b) {
  for (size_t half = 0; half < kWords; half += 16) {
    for (size_t k = 0; k < 8; ++k) {
      size_t a = half + 2 * k;
      size_t c = half + (2 * k + 9) % 16;
      uint8_t tmp[4];
      std::memcpy(tmp, b + 4 * a, 4);
      std::memcpy(b + 4 * a, b + 4 * c, 4);
      std::memcpy(b + 4 * c, tmp, 4);
    }
  }
}

void xorGenerator(uint8_t* b, uint32_t key) {
  std::lock_guard<std::mutex> lock(generatorMutex);
  zep::crt::srand(key);
  for (size_t i = 0; i < kBlockSize; ++i) b[i] ^= static_cast<uint8_t>(zep::crt::rand() & 0xFF);
}

}  // namespace

void ScrambleBlock(uint8_t block[128], uint32_t key) {
  uint8_t work[kBlockSize];
  std::memcpy(work, block, kBlockSize);
  for (size_t i = 0; i < kBlockSize; ++i) work[i] = static_cast<uint8_t>(work[i] + 17 * (i + 1));
  xorKey(work, key);
  exchangeWords(work);
  xorGenerator(work, key);
  std::memcpy(block, work, kBlockSize);
}

void UnscrambleBlock(uint8_t block[128], uint32_t key) {
  uint8_t work[kBlockSize];
  std::memcpy(work, block, kBlockSize);
  xorGenerator(work, key);
  exchangeWords(work);
  xorKey(work, key);
  for (size_t i = 0; i < kBlockSize; ++i) work[i] = static_cast<uint8_t>(work[i] - 17 * (i + 1));
  std::memcpy(block, work, kBlockSize);
}
