/*
 * Backs the shared dialog buffers and the byte-level helpers the credential dialogs use: reading
 * and writing fixed-width secret-area texts, lower-case hex formatting and the hex and zero-hash
 * checks.
 */
#include "kav/dialog_buffers.h"

#include <algorithm>
#include <cstring>

#include "kav/kav_app.h"

namespace kav {

DialogBuffers& sharedBuffers() {
  // Without an application object, a function-local set is returned, the same one on every such
  // call.
  if (KavApp* app = KavApp::current()) return app->buffers;
  static DialogBuffers own;
  return own;
}

std::string secretText(const ConfigRecord& rec, SecretField field) {
  const auto* p = reinterpret_cast<const char*>(SecretBytes(&rec, field));
  return std::string(p, ::strnlen(p, field.width));
}

void setSecretText(ConfigRecord& rec, SecretField field, std::string_view text, size_t maxChars) {
  uint8_t* p = SecretBytes(&rec, field);
  // Example: a 33-byte field, maxChars 32 and a 40-character text copy 32 bytes, and the memset
  // before leaves byte 32 as the terminator.
  const size_t n = std::min({text.size(), maxChars, field.width});
  std::memset(p, 0, field.width);
  std::memcpy(p, text.data(), n);
}

std::string toHex(const uint8_t* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    // High nibble first: 0xA5 gives "a5".
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0xF]);
  }
  return out;
}

bool allHexDigits(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  });
}

bool isZeroHash(const CertHash& hash) {
  return std::all_of(hash.begin(), hash.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace kav
