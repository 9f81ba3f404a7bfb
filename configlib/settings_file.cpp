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
#include "configlib/secret_scrambler.h"
#include "configlib/xml.h"
#include "platform/device_path.h"

namespace {

// A settings file larger than this is not a settings file (and is not read into memory).
constexpr size_t kMaxFileSize = size_t{64} << 20;

enum class Kind { Number, Number16, Text, Secret };

struct Field {
  const char* element;
  size_t offset;
  size_t width;  // texts: bytes with the NUL
  Kind kind;
  uint32_t key;  // secrets: scramble key
};

#define GN(name) {#name, offsetof(GlobalSettings, name), 4, Kind::Number, 0}
const Field kGlobalFields[] = {
    GN(Frag), GN(RTS), GN(RxDiversity), GN(TxDiversity), GN(RoamTrigger), GN(RoamDelta),
    GN(RoamPeriod),
    {"RoamPeriodms", offsetof(GlobalSettings, RoamPeriodms), 2, Kind::Number16, 0},
    GN(Preamble), GN(GShortSlot), GN(PingPayload), GN(PingTimeout), GN(PingDelay), GN(FCCtest),
    GN(TestChan), GN(TestPwr), GN(TestRate), GN(RadioState), GN(AdminOverride), GN(LEDused),
    GN(RegDomain), GN(TxMax), GN(BTCoexist), GN(txTestTime), GN(displayPWDS), GN(WME),
    GN(DFSchannels), GN(CCXfeatures), GN(trayIcon), GN(aggScanTimer), GN(authTimeout),
    GN(autoProfile), GN(OPMK), GN(defAdhocChannel), GN(silentRunning), GN(scanDFSTime),
    GN(suppInfo), GN(TxMaxA), GN(adminFiles), GN(interferenceMode), GN(AuthServerType),
    GN(TTLSInnerMethod), GN(keepAlive),
    {"certPath", offsetof(GlobalSettings, certPath), sizeof(GlobalSettings::certPath), Kind::Text, 0},
    {"adminPWD", offsetof(GlobalSettings, adminPWD), 128, Kind::Secret, kScrambleKeyAdminPwd},
    GN(bLRS), GN(aLRS), GN(avgWindow), GN(probeDelay),
};
#undef GN
static_assert(sizeof kGlobalFields / sizeof kGlobalFields[0] == 49);

const Field kThirdPartyFields[] = {
    {"TxPower", offsetof(ThirdPartySettings, TxPower), 4, Kind::Number, 0},
    {"PowerSave", offsetof(ThirdPartySettings, PowerSave), 4, Kind::Number, 0},
    {"BitRate", offsetof(ThirdPartySettings, BitRate), 4, Kind::Number, 0},
    {"RadioMode", offsetof(ThirdPartySettings, RadioMode), 4, Kind::Number, 0},
    {"ClientName", offsetof(ThirdPartySettings, ClientName), sizeof(ThirdPartySettings::ClientName), Kind::Text, 0},
};

#define PN(name) {#name, offsetof(ConfigRecord, name), 4, Kind::Number, 0}
#define PT(name) {#name, offsetof(ConfigRecord, name), sizeof(ConfigRecord::name), Kind::Text, 0}
const Field kProfileFields[] = {
    PT(ConfigName), PT(SSID), PT(ClientName), PN(TxPower), PN(AuthType), PN(PowerSave),
    PN(BitRate), PN(RadioMode), PN(EAPType), PN(WEPType),
    {"Save1", offsetof(ConfigRecord, Save1), 128, Kind::Secret, kScrambleKeySave1},
    {"Save2", offsetof(ConfigRecord, Save2), 128, Kind::Secret, kScrambleKeySave2},
    {"Save3", offsetof(ConfigRecord, Save3), 128, Kind::Secret, kScrambleKeySave3},
    {"Save4", offsetof(ConfigRecord, Save4), 128, Kind::Secret, kScrambleKeySave4},
};
#undef PN
#undef PT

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

// A malloc'd copy of `size` bytes of text (the terminator added).
char* copyText(const char* text, size_t size) {
  char* s = static_cast<char*>(std::malloc(size + 1));
  if (!s) return nullptr;
  std::memcpy(s, text, size);
  s[size] = '\0';
  return s;
}

// Adds one value element; false when memory runs out.
bool addValue(XmlNode* group, const Field& f, const uint8_t* record) {
  XmlNode* e = XmlAddChild(group, f.element, 0);
  if (!e) return false;
  char* text = nullptr;
  switch (f.kind) {
    case Kind::Number:
    case Kind::Number16: {
      uint32_t v = 0;
      if (f.kind == Kind::Number) {
        std::memcpy(&v, record + f.offset, 4);
      } else {
        uint16_t v16;
        std::memcpy(&v16, record + f.offset, 2);
        v = v16;
      }
      char digits[16];
      int n = std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(v));
      text = copyText(digits, static_cast<size_t>(n));
      break;
    }
    case Kind::Text: {
      const char* field = reinterpret_cast<const char*>(record + f.offset);
      text = copyText(field, strnlen(field, f.width));
      break;
    }
    case Kind::Secret: {
      uint8_t block[128];
      std::memcpy(block, record + f.offset, 128);
      ScrambleBlock(block, f.key);
      text = static_cast<char*>(std::malloc(257));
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

bool addGroup(XmlNode* parent, const char* name, const Field* fields, size_t count, const void* record) {
  XmlNode* group = XmlAddChild(parent, name, 0);
  if (!group) return false;
  for (size_t i = 0; i < count; ++i)
    if (!addValue(group, fields[i], static_cast<const uint8_t*>(record))) return false;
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
    std::free(text);
    e->flags &= static_cast<uint16_t>(~kXmlHandOver);
    return false;
  }
  return XmlSetAttr(e, ownedName, text) != nullptr;
}

// ---- Import -----------------------------------------------------------------------------------

// Reads and parses a settings file; null when it cannot be read.
XmlDocument* readSettingsFile(const char* path) {
  auto host = zep::platform::resolveDevicePath(std::string_view(path));
  if (!host) return nullptr;
  std::FILE* f = std::fopen(host->c_str(), "rb");
  if (!f) return nullptr;
  size_t capacity = 1024, length = 0;
  char* buffer = static_cast<char*>(std::malloc(capacity));
  bool ok = buffer != nullptr;
  while (ok) {
    if (length == capacity) {
      if (capacity >= kMaxFileSize) {
        ok = false;
        break;
      }
      char* grown = static_cast<char*>(std::realloc(buffer, capacity * 2));
      if (!grown) {
        ok = false;
        break;
      }
      buffer = grown;
      capacity *= 2;
    }
    size_t got = std::fread(buffer + length, 1, capacity - length, f);
    length += got;
    if (got == 0) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  if (!ok) {
    std::free(buffer);
    return nullptr;
  }
  for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<char>(buffer[i] ^ kSettingsFileKey);
  return XmlParseOwnedBuffer(buffer, static_cast<long>(length));
}

// Sets one field from its element's text.
void readValue(const Field& f, XmlNode* e, uint8_t* record) {
  const char* text = e->text ? e->text : "";
  switch (f.kind) {
    case Kind::Number: {
      uint32_t v = toNumber(text);
      std::memcpy(record + f.offset, &v, 4);
      break;
    }
    case Kind::Number16: {
      auto v = static_cast<uint16_t>(toNumber(text));
      std::memcpy(record + f.offset, &v, 2);
      break;
    }
    case Kind::Text: {
      // Cut to the field; the rest of the field is cleared.
      size_t n = strnlen(text, f.width - 1);
      std::memset(record + f.offset, 0, f.width);
      std::memcpy(record + f.offset, text, n);
      break;
    }
    case Kind::Secret: {
      uint8_t block[128] = {};
      size_t available = std::strlen(text);
      for (size_t i = 0; i < 128 && 2 * i < available; ++i) {
        int hi = hexDigit(text[2 * i]);
        int lo = 2 * i + 1 < available ? hexDigit(text[2 * i + 1]) : 0;
        block[i] = static_cast<uint8_t>(hi << 4 | lo);
      }
      UnscrambleBlock(block, f.key);
      std::memcpy(record + f.offset, block, 128);
      break;
    }
  }
}

void readGroup(XmlNode* group, const Field* fields, size_t count, void* record) {
  for (size_t i = 0; i < count; ++i)
    if (XmlNode* e = XmlChild(group, fields[i].element))
      readValue(fields[i], e, static_cast<uint8_t*>(record));
}

template <typename T, size_t N>
constexpr size_t countOf(const T (&)[N]) {
  return N;
}

}  // namespace

int ExportSettings(const char* path, SettingsBundle* bundle) {
  if (!path) return ZEPERR_INVALID_FILE;
  if (!bundle) return ZEPERR_INVALID_PARAMETER;
  if (bundle->profiles && bundle->profileCount > static_cast<uint32_t>(kMaxConfigs)) return ZEPERR_FAIL;

  if (bundle->global) {
    GlobalSettings copy;
    std::memcpy(&copy, bundle->global, sizeof copy);
    if (!ValidateGlobalSettings(&copy, false)) return ZEPERR_INVALID_CONFIG;
  }
  if (bundle->thirdParty && !ValidateThirdPartySettings(bundle->thirdParty)) return ZEPERR_INVALID_CONFIG;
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
    built = addGroup(configs, "GlobalConfig", kGlobalFields, countOf(kGlobalFields), bundle->global);
  if (built && bundle->thirdParty)
    built = addGroup(configs, "ThirdPartyConfig", kThirdPartyFields, countOf(kThirdPartyFields), bundle->thirdParty);
  if (built && bundle->profiles && bundle->profileCount != 0) {
    XmlNode* profiles = XmlAddChild(configs, "Profiles", 0);
    built = profiles && setNumberAttr(profiles, "numConfigs", static_cast<long>(bundle->profileCount));
    uint32_t active = 0;
    if (ReadRegDword(kStoreRootKey, "ActiveConfig", &active) != 0) active = 0;
    const Field activeField{"ActiveConfig", 0, 4, Kind::Number, 0};
    if (built) built = addValue(profiles, activeField, reinterpret_cast<const uint8_t*>(&active));
    for (uint32_t i = 0; built && i < bundle->profileCount; ++i)
      built = addGroup(profiles, "Profile", kProfileFields, countOf(kProfileFields), &bundle->profiles[i]);
  }
  char* text = built ? XmlToText(doc) : nullptr;
  XmlFree(doc);
  if (!text) return ZEPERR_FAIL;

  size_t length = std::strlen(text);
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(text[i] ^ kSettingsFileKey);
  int result = ZEPERR_FAIL;
  if (auto host = zep::platform::resolveDevicePath(std::string_view(path))) {
    if (std::FILE* f = std::fopen(host->c_str(), "wb")) {
      bool written = std::fwrite(text, 1, length, f) == length;
      written = (std::fclose(f) == 0) && written;
      if (written) result = ZEPERR_SUCCESS;
    }
  }
  std::free(text);
  return result;
}

namespace {

// Reads a parsed settings file into the bundle (and frees it); *active gets the file's
// ActiveConfig (1 when absent) when the file holds Profiles and the bundle takes profiles.
int importDocument(XmlDocument* doc, SettingsBundle* bundle, uint32_t* active, bool* haveActive) {
  *haveActive = false;
  if (!doc) return ZEPERR_INVALID_FILE;
  XmlNode* configs = XmlChild(doc, "VantorConfigs");
  if (!configs) {
    XmlFree(doc);
    return ZEPERR_INVALID_FILE;
  }

  if (bundle->global) {
    std::memset(bundle->global, 0, sizeof(GlobalSettings));
    if (XmlNode* g = XmlChild(configs, "GlobalConfig"))
      readGroup(g, kGlobalFields, countOf(kGlobalFields), bundle->global);
  }
  if (bundle->thirdParty) {
    std::memset(bundle->thirdParty, 0, sizeof(ThirdPartySettings));
    if (XmlNode* t = XmlChild(configs, "ThirdPartyConfig"))
      readGroup(t, kThirdPartyFields, countOf(kThirdPartyFields), bundle->thirdParty);
  }
  if (bundle->profiles) {
    bundle->profileCount = 0;
    if (XmlNode* profiles = XmlChild(configs, "Profiles")) {
      const char* num = XmlAttr(profiles, "numConfigs");
      if (num) {
        uint32_t count = toNumber(num);
        if (count > static_cast<uint32_t>(kMaxConfigs)) count = 0;
        bundle->profileCount = count;
        std::memset(bundle->profiles, 0, count * sizeof(ConfigRecord));
      }
      XmlNode* activeNode = XmlChild(profiles, "ActiveConfig");
      *active = activeNode ? toNumber(activeNode->text) : 1u;
      *haveActive = true;
      uint32_t read = 0;
      for (XmlNode* p = XmlChild(profiles, "Profile"); p && read < static_cast<uint32_t>(kMaxConfigs);
           p = XmlNextSame(p), ++read) {
        readGroup(p, kProfileFields, countOf(kProfileFields), &bundle->profiles[read]);
      }
      if (!num) bundle->profileCount = read;
    }
  }
  XmlFree(doc);
  return ZEPERR_SUCCESS;
}

}  // namespace

int ImportSettings(const char* path, SettingsBundle* bundle) {
  if (!path) return ZEPERR_INVALID_FILE;
  if (!bundle) return ZEPERR_INVALID_PARAMETER;
  uint32_t active = 0;
  bool haveActive = false;
  const int result = importDocument(readSettingsFile(path), bundle, &active, &haveActive);
  if (haveActive) WriteRegDword(kStoreRootKey, "ImportActiveConfig", active);
  return result;
}

namespace zep::config {

int readSettingsBytes(std::span<const uint8_t> bytes, SettingsBundle* bundle,
                      uint32_t* activeConfig) {
  if (!bundle) return ZEPERR_INVALID_PARAMETER;
  if (bytes.size() > kMaxFileSize) return ZEPERR_INVALID_FILE;
  char* buffer = static_cast<char*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (!buffer) return ZEPERR_INVALID_FILE;
  for (size_t i = 0; i < bytes.size(); ++i) buffer[i] = static_cast<char>(bytes[i] ^ kSettingsFileKey);
  uint32_t active = 0;
  bool haveActive = false;
  const int result = importDocument(XmlParseOwnedBuffer(buffer, static_cast<long>(bytes.size())),
                                    bundle, &active, &haveActive);
  if (haveActive && activeConfig) *activeConfig = active;
  return result;
}

}  // namespace zep::config

int GetSettingsFileInfo(const char* path, SettingsFileInfo* info) {
  if (!path) return ZEPERR_INVALID_FILE;
  if (!info) return ZEPERR_INVALID_PARAMETER;
  std::memset(info, 0, sizeof *info);
  XmlDocument* doc = readSettingsFile(path);
  if (!doc) return ZEPERR_INVALID_FILE;
  XmlNode* configs = XmlChild(doc, "VantorConfigs");
  if (!configs) {
    XmlFree(doc);
    return ZEPERR_INVALID_FILE;
  }
  if (const char* v = XmlAttr(doc, "SDKVERSION")) info->libraryVersion = static_cast<int32_t>(toNumber(v));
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
