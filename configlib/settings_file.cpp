// Settings file export and import. The file is the XML text of one document, every byte XORed
// with kSettingsFileKey; numbers are unsigned decimal text, texts are written as they are and
// secret blocks are scrambled under their registry keys and written as 256 hexadecimal digits.
#include "configlib/settings_file.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "configlib/companions.h"
#include "configlib/config_store.h"
#include "configlib/record_fields.h"
#include "configlib/secret_scrambler.h"
#include "configlib/xml.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

// A settings file larger than this is not a settings file (and is not read into memory).
constexpr size_t kMaxFileSize = size_t{64} << 20;

using zep::config::FieldKind;
using zep::config::RecordField;

// The runtime's atoi: optional white space and sign, then digits; the low 32 bits are kept.
uint32_t toNumber(const char* text) {
  if (!text) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  return negative ? 0u - value : value;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// ---- Export -----------------------------------------------------------------------------------

// A copy of `size` bytes of text (the terminator added), from the platform heap.
char* copyText(const char* text, size_t size) {
  char* s = static_cast<char*>(zep::platform::allocate(size + 1));
  if (!s) return nullptr;
  std::memcpy(s, text, size);
  s[size] = '\0';
  return s;
}

// Adds one value element; false when memory runs out.
bool addValue(XmlNode* group, const RecordField& f, const uint8_t* record) {
  XmlNode* e = XmlAddChild(group, f.name, 0);
  if (!e) return false;
  char* text = nullptr;
  switch (f.kind) {
    case FieldKind::Number:
    case FieldKind::Number16: {
      const uint32_t v = loadNumber(f, record);
      char digits[16];
      int n = std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(v));
      text = copyText(digits, static_cast<size_t>(n));
      break;
    }
    case FieldKind::Text: {
      const char* field = reinterpret_cast<const char*>(record + f.offset);
      text = copyText(field, strnlen(field, f.width));
      break;
    }
    case FieldKind::Secret: {
      uint8_t block[128];
      std::memcpy(block, record + f.offset, 128);
      ScrambleBlock(block, f.scrambleKey);
      text = static_cast<char*>(zep::platform::allocate(257));
      if (text) {
        static const char kHex[] = "0123456789abcdef";
        for (size_t i = 0; i < 128; ++i) {
          text[2 * i] = kHex[block[i] >> 4];
          text[2 * i + 1] = kHex[block[i] & 15];
        }
        text[256] = '\0';
      }
      break;
    }
  }
  if (!text) return false;
  XmlSetText(e, text);
  XmlSetFlags(e, kXmlTextOwned);
  return true;
}

bool addGroup(XmlNode* parent, const char* name, std::span<const RecordField> fields,
              const void* record) {
  XmlNode* group = XmlAddChild(parent, name, 0);
  if (!group) return false;
  for (const RecordField& f : fields)
    if (f.carriedBy(zep::config::kInSettingsFile) &&
        !addValue(group, f, static_cast<const uint8_t*>(record)))
      return false;
  return true;
}

// Sets an attribute to the decimal text of a signed value; false when memory runs out.
bool setNumberAttr(XmlNode* e, const char* name, long value) {
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%ld", value);
  char* text = copyText(digits, static_cast<size_t>(n));
  if (!text) return false;
  XmlSetFlags(e, kXmlHandOver);
  char* ownedName = copyText(name, std::strlen(name));
  if (!ownedName) {
    zep::platform::release(text);
    e->flags &= static_cast<uint16_t>(~kXmlHandOver);
    return false;
  }
  return XmlSetAttr(e, ownedName, text) != nullptr;
}

// ---- Import -----------------------------------------------------------------------------------

// Parses the stored (XORed) bytes in `buffer`, which the tree takes over (also on failure); null
// when memory runs out. A tree cut short by a lack of memory is not the file: using it would
// lose settings.
XmlDocument* parseStoredBuffer(char* buffer, size_t length) {
  for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<char>(buffer[i] ^ kSettingsFileKey);
  XmlDocument* doc = XmlParseOwnedBuffer(buffer, static_cast<long>(length));
  if (doc && XmlStatusOf(doc) == XmlStatus::OutOfMemory) {
    XmlFree(doc);
    return nullptr;
  }
  return doc;
}

// Reads and parses a settings file; null when it cannot be read or memory runs out.
XmlDocument* readSettingsFile(const char* path) {
  zep::platform::File file;
  if (zep::platform::openFile(path, file) != ERROR_SUCCESS) return nullptr;
  size_t capacity = 1024, length = 0;
  char* buffer = static_cast<char*>(zep::platform::allocate(capacity));
  bool ok = buffer != nullptr;
  while (ok) {
    if (length == capacity) {
      if (capacity >= kMaxFileSize) {
        ok = false;
        break;
      }
      char* grown = static_cast<char*>(zep::platform::reallocate(buffer, capacity * 2));
      if (!grown) {
        ok = false;
        break;
      }
      buffer = grown;
      capacity *= 2;
    }
    const size_t want = capacity - length;
    size_t got = 0;
    ok = file.read({reinterpret_cast<uint8_t*>(buffer) + length, want}, &got) == ERROR_SUCCESS;
    length += got;
    if (got < want) break;  // a short block: the end of the file
  }
  if (!ok) {
    zep::platform::release(buffer);
    return nullptr;
  }
  return parseStoredBuffer(buffer, length);
}

// The VantorConfigs element of `doc`; null (and the tree freed) when there is none.
XmlNode* configsOf(XmlDocument*& doc) {
  XmlNode* configs = doc ? XmlChild(doc, "VantorConfigs") : nullptr;
  if (!configs) {
    XmlFree(doc);
    doc = nullptr;
  }
  return configs;
}

// The tree of a settings file and its VantorConfigs element; null when the file cannot be read
// or holds no VantorConfigs.
XmlDocument* readSettingsTree(const char* path, XmlNode** configs) {
  XmlDocument* doc = readSettingsFile(path);
  *configs = configsOf(doc);
  return doc;
}

// The same for the bytes of a settings file held in memory.
XmlDocument* parseSettingsTree(std::span<const uint8_t> bytes, XmlNode** configs) {
  *configs = nullptr;
  if (bytes.size() > kMaxFileSize) return nullptr;
  char* buffer = static_cast<char*>(zep::platform::allocate(bytes.empty() ? 1 : bytes.size()));
  if (!buffer) return nullptr;
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  XmlDocument* doc = parseStoredBuffer(buffer, bytes.size());
  *configs = configsOf(doc);
  return doc;
}

// Sets one field from its element's text.
void readValue(const RecordField& f, XmlNode* e, uint8_t* record) {
  const char* text = e->text ? e->text : "";
  switch (f.kind) {
    case FieldKind::Number:
    case FieldKind::Number16:
      storeNumber(f, record, toNumber(text));
      break;
    case FieldKind::Text: {
      // Cut to the field; the rest of the field is cleared.
      size_t n = strnlen(text, f.width - 1);
      std::memset(record + f.offset, 0, f.width);
      std::memcpy(record + f.offset, text, n);
      break;
    }
    case FieldKind::Secret: {
      uint8_t block[128] = {};
      size_t available = std::strlen(text);
      for (size_t i = 0; i < 128 && 2 * i < available; ++i) {
        int hi = hexDigit(text[2 * i]);
        int lo = 2 * i + 1 < available ? hexDigit(text[2 * i + 1]) : 0;
        block[i] = static_cast<uint8_t>(hi << 4 | lo);
      }
      UnscrambleBlock(block, f.scrambleKey);
      std::memcpy(record + f.offset, block, 128);
      break;
    }
  }
}

void readGroup(XmlNode* group, std::span<const RecordField> fields, void* record) {
  for (const RecordField& f : fields)
    if (f.carriedBy(zep::config::kInSettingsFile))
      if (XmlNode* e = XmlChild(group, f.name)) readValue(f, e, static_cast<uint8_t*>(record));
}

}  // namespace

int ExportSettings(const char* path, SettingsBundle* bundle) {
  if (!path) return ZEPERR_INVALID_FILE;
  if (!bundle) return ZEPERR_INVALID_PARAMETER;
  if (bundle->profiles && bundle->profileCount > static_cast<uint32_t>(kMaxConfigs))
    return ZEPERR_FAIL;

  if (bundle->global) {
    GlobalSettings copy;
    std::memcpy(&copy, bundle->global, sizeof copy);
    if (!ValidateGlobalSettings(&copy, false)) return ZEPERR_INVALID_CONFIG;
  }
  if (bundle->thirdParty && !ValidateThirdPartySettings(bundle->thirdParty))
    return ZEPERR_INVALID_CONFIG;
  if (bundle->profiles) {
    for (uint32_t i = 0; i < bundle->profileCount; ++i)
      if (!ValidateConfig(&bundle->profiles[i])) return ZEPERR_INVALID_CONFIG;
  }

  XmlDocument* doc = XmlNew("VantorSettings");
  if (!doc) return ZEPERR_FAIL;
  uint32_t version = 0;
  GetLibraryVersion(&version);
  bool built = setNumberAttr(doc, "SDKVERSION", static_cast<int32_t>(version));
  XmlNode* configs = built ? XmlAddChild(doc, "VantorConfigs", 0) : nullptr;
  built = configs != nullptr;
  if (built && bundle->global)
    built = addGroup(configs, "GlobalConfig", zep::config::globalFields(), bundle->global);
  if (built && bundle->thirdParty)
    built =
        addGroup(configs, "ThirdPartyConfig", zep::config::thirdPartyFields(), bundle->thirdParty);
  if (built && bundle->profiles && bundle->profileCount != 0) {
    XmlNode* profiles = XmlAddChild(configs, "Profiles", 0);
    built =
        profiles && setNumberAttr(profiles, "numConfigs", static_cast<long>(bundle->profileCount));
    uint32_t active = 0;
    if (ReadRegDword(kStoreRootKey, "ActiveConfig", &active) != 0) active = 0;
    const RecordField activeField{
        "ActiveConfig", 0, 4, FieldKind::Number, 0, zep::config::kInSettingsFile, 0, 0, {}, 0, 0};
    if (built) built = addValue(profiles, activeField, reinterpret_cast<const uint8_t*>(&active));
    for (uint32_t i = 0; built && i < bundle->profileCount; ++i)
      built = addGroup(profiles, "Profile", zep::config::profileFields(), &bundle->profiles[i]);
  }
  char* text = built ? XmlToText(doc) : nullptr;
  XmlFree(doc);
  if (!text) return ZEPERR_FAIL;

  size_t length = std::strlen(text);
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(text[i] ^ kSettingsFileKey);
  // Written beside the old file and renamed over it: a failed export leaves the old file whole.
  const LONG written =
      zep::platform::writeFileAtomically(path, {reinterpret_cast<const uint8_t*>(text), length});
  zep::platform::release(text);
  return written == ERROR_SUCCESS ? ZEPERR_SUCCESS : ZEPERR_FAIL;
}

namespace {

// What a settings file holds for the groups a bundle takes, read into copies so that the
// caller's records change only once everything has been read (and stored).
struct ImportedSettings {
  GlobalSettings global;
  ThirdPartySettings thirdParty;
  ConfigRecord profiles[kMaxConfigs];
  uint32_t profileCount = 0;
  bool haveActive = false;  // the file holds Profiles and the bundle takes profiles
  uint32_t active = 1;      // its ActiveConfig (1 when absent)
};

void readTree(XmlNode* configs, const SettingsBundle& bundle, ImportedSettings& out) {
  if (bundle.global) {
    std::memset(&out.global, 0, sizeof out.global);
    if (XmlNode* g = XmlChild(configs, "GlobalConfig"))
      readGroup(g, zep::config::globalFields(), &out.global);
  }
  if (bundle.thirdParty) {
    std::memset(&out.thirdParty, 0, sizeof out.thirdParty);
    if (XmlNode* t = XmlChild(configs, "ThirdPartyConfig"))
      readGroup(t, zep::config::thirdPartyFields(), &out.thirdParty);
  }
  if (!bundle.profiles) return;
  std::memcpy(out.profiles, bundle.profiles, sizeof out.profiles);
  XmlNode* group = XmlChild(configs, "Profiles");
  if (!group) return;
  const char* num = XmlAttr(group, "numConfigs");
  if (num) {
    uint32_t count = toNumber(num);
    if (count > static_cast<uint32_t>(kMaxConfigs)) count = 0;
    out.profileCount = count;
    std::memset(out.profiles, 0, count * sizeof(ConfigRecord));
  }
  uint32_t read = 0;
  for (XmlNode* p = XmlChild(group, "Profile"); p && read < static_cast<uint32_t>(kMaxConfigs);
       p = XmlNextSame(p), ++read) {
    readGroup(p, zep::config::profileFields(), &out.profiles[read]);
  }
  if (!num) out.profileCount = read;
  XmlNode* active = XmlChild(group, "ActiveConfig");
  out.active = active ? toNumber(active->text) : 1u;
  out.haveActive = true;
}

void deliver(const ImportedSettings& in, SettingsBundle* bundle) {
  if (bundle->global) std::memcpy(bundle->global, &in.global, sizeof in.global);
  if (bundle->thirdParty) std::memcpy(bundle->thirdParty, &in.thirdParty, sizeof in.thirdParty);
  if (bundle->profiles) {
    std::memcpy(bundle->profiles, in.profiles, sizeof in.profiles);
    bundle->profileCount = in.profileCount;
  }
}

}  // namespace

int ImportSettings(const char* path, SettingsBundle* bundle) {
  if (!path) return ZEPERR_INVALID_FILE;
  if (!bundle) return ZEPERR_INVALID_PARAMETER;
  XmlNode* configs = nullptr;
  XmlDocument* doc = readSettingsTree(path, &configs);
  if (!doc) return ZEPERR_INVALID_FILE;
  ImportedSettings imported;
  readTree(configs, *bundle, imported);
  XmlFree(doc);
  // The caller commits the imported profiles with this number: an import that cannot leave it
  // is a failed import.
  if (imported.haveActive &&
      WriteRegDword(kStoreRootKey, "ImportActiveConfig", imported.active) != 0)
    return ZEPERR_FAIL;
  deliver(imported, bundle);
  return ZEPERR_SUCCESS;
}

namespace zep::config {

int readSettingsBytes(std::span<const uint8_t> bytes, SettingsBundle* bundle,
                      uint32_t* activeConfig) {
  if (!bundle) return ZEPERR_INVALID_PARAMETER;
  XmlNode* configs = nullptr;
  XmlDocument* doc = parseSettingsTree(bytes, &configs);
  if (!doc) return ZEPERR_INVALID_FILE;
  ImportedSettings imported;
  readTree(configs, *bundle, imported);
  XmlFree(doc);
  deliver(imported, bundle);
  if (imported.haveActive && activeConfig) *activeConfig = imported.active;
  return ZEPERR_SUCCESS;
}

}  // namespace zep::config

int GetSettingsFileInfo(const char* path, SettingsFileInfo* info) {
  if (!path) return ZEPERR_INVALID_FILE;
  if (!info) return ZEPERR_INVALID_PARAMETER;
  std::memset(info, 0, sizeof *info);
  XmlNode* configs = nullptr;
  XmlDocument* doc = readSettingsTree(path, &configs);
  if (!doc) return ZEPERR_INVALID_FILE;
  if (const char* v = XmlAttr(doc, "SDKVERSION"))
    info->libraryVersion = static_cast<int32_t>(toNumber(v));
  info->globalPresent = XmlChild(configs, "GlobalConfig") ? 1 : 0;
  info->thirdPartyPresent = XmlChild(configs, "ThirdPartyConfig") ? 1 : 0;
  if (XmlNode* profiles = XmlChild(configs, "Profiles")) {
    if (const char* num = XmlAttr(profiles, "numConfigs")) {
      uint32_t count = toNumber(num);
      info->profileCount = count > static_cast<uint32_t>(kMaxConfigs) ? 0 : count;
    }
  }
  XmlFree(doc);
  return ZEPERR_SUCCESS;
}
