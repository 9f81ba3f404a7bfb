#include "platform/device_description.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/device.h"

namespace zep::platform {

namespace {

using Json = nlohmann::json;

const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

template <typename T>
void unsignedMember(const Json& object, const char* name, std::optional<T>& out) {
  if (const Json* v = member(object, name); v && v->is_number_unsigned() &&
                                             v->get<uint64_t>() <= std::numeric_limits<T>::max())
    out = static_cast<T>(v->get<uint64_t>());
}

void integerMember(const Json& object, const char* name, std::optional<int64_t>& out) {
  if (const Json* v = member(object, name); v && v->is_number_integer()) out = v->get<int64_t>();
}

void textMember(const Json& object, const char* name, std::optional<std::string>& out) {
  if (const Json* v = member(object, name); v && v->is_string()) out = v->get<std::string>();
}

}  // namespace

bool parseDeviceDescription(std::string_view text, DeviceDescription& out, std::string& error) {
  Json doc;
  try {
    doc = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    error = "damaged at byte " + std::to_string(e.byte) + ": " + e.what();
    return false;
  }
  if (!doc.is_object()) {
    error = "damaged: it is not a JSON object";
    return false;
  }
  DeviceDescription d;
  if (const Json* os = member(doc, "os")) {
    unsignedMember(*os, "major", d.osMajor);
    unsignedMember(*os, "minor", d.osMinor);
    unsignedMember(*os, "build", d.osBuild);
  }
  textMember(doc, "language", d.languageTag);
  unsignedMember(doc, "language", d.languageId);
  if (const Json* screen = member(doc, "screen")) {
    integerMember(*screen, "width", d.screenWidth);
    integerMember(*screen, "height", d.screenHeight);
  }
  if (const Json* folders = member(doc, "folders")) textMember(*folders, "programs", d.programsFolder);
  if (const Json* accounts = member(doc, "accounts"); accounts && accounts->is_array()) {
    for (const Json& a : *accounts) {
      std::optional<std::string> user, password, eap;
      textMember(a, "user", user);
      if (!user) continue;
      textMember(a, "password", password);
      textMember(a, "eap", eap);
      d.accounts.push_back({*user, password.value_or(""), eap.value_or("")});
    }
  }
  d.text = std::string(text);
  out = std::move(d);
  return true;
}

bool loadDeviceDescription(const std::filesystem::path& file, DeviceDescription& out,
                           std::string& error) {
  const std::string name = file.string();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENOENT ? name + " is missing" : "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = name + " is not a file";
    return false;
  }
  std::string text;
  char buffer[16384];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  const int readErrno = errno;
  ::close(fd);
  if (got < 0) {
    error = "cannot read " + name + ": " + std::strerror(readErrno);
    return false;
  }
  if (!parseDeviceDescription(text, out, error)) {
    error = name + " is " + error;
    return false;
  }
  return true;
}

DeviceDescription deviceDescription() {
  DeviceDescription d;
  std::string error;
  loadDeviceDescription(deviceDir() / "device.json", d, error);
  return d;
}

}  // namespace zep::platform
