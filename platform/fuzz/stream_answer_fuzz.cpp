// Fuzz target: the answer framing of stream-device requests on arbitrary bytes. The first byte
// chooses the caller's output size (mostly near what the rest would fill, so whole answers are
// common), the rest is what the server sent. A refused answer leaves the output and the frame
// alone; an accepted one is exactly header plus output.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/stream_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::span<const uint8_t> wire(data + 1, size - 1);
  const size_t fill = wire.size() > 16 ? wire.size() - 16 : 0;
  const size_t outSize = data[0] < 0xF0 ? fill + data[0] % 3 - (fill > 0 ? 1 : 0) : data[0] - 0xF0u;

  std::vector<uint8_t> out(outSize, 0xA5);
  zep::platform::StreamAnswerFrame frame{true, 0x1234, 0x5678};
  const bool accepted = zep::platform::decodeStreamAnswer(wire, out, frame);
  if (!accepted) {
    for (uint8_t b : out) {
      if (b != 0xA5) __builtin_trap();
    }
    if (!frame.result || frame.lastError != 0x1234 || frame.returned != 0x5678) __builtin_trap();
    return 0;
  }
  if (wire.size() != 16 + outSize || frame.returned > outSize) __builtin_trap();
  if (outSize && std::memcmp(out.data(), wire.data() + 16, outSize) != 0) __builtin_trap();
  return 0;
}
