/*
 * Maps between host paths below the device folder's fs/ and device paths of backslash-joined
 * names, and turns NUL-separated filters into Qt filter strings. fsRoot, the canonical fs/ or the
 * plain path on error, is the base both path functions use.
 */
#include "platform/ui/qt/device_files.h"

#include <QStringList>

#include "platform/device.h"
#include "platform/device_path.h"

namespace zep::ui::qt {

namespace fs = std::filesystem;

namespace {

fs::path fsRoot() {
  std::error_code ec;
  const fs::path root = platform::deviceDir() / "fs";
  const fs::path canonical = fs::weakly_canonical(root, ec);
  return ec ? root : canonical;
}

}  // namespace

fs::path hostStartFolder(const std::u16string& deviceFolder) {
  if (!deviceFolder.empty()) {
    std::error_code ec;
    if (const auto host = platform::resolveDevicePath(deviceFolder);
        host && fs::is_directory(*host, ec))
      return *host;
  }
  return fsRoot();
}

std::optional<std::u16string> devicePathOf(const fs::path& host) {
  std::error_code ec;
  // Canonicalising first resolves ".." and symbolic links. A path that leaves fs/ then starts with
  // ".." relative to it and is refused.
  const fs::path full = fs::weakly_canonical(fs::absolute(host, ec), ec);
  if (ec) return std::nullopt;
  const fs::path relative = full.lexically_relative(fsRoot());
  if (relative.empty()) return std::nullopt;
  std::u16string out;
  for (const auto& part : relative) {
    const std::u16string name = part.u16string();
    if (name == u"..") return std::nullopt;
    if (name == u"." || name.empty()) continue;
    out += u'\\';
    out += name;
  }
  return out.empty() ? std::u16string(u"\\") : out;
}

QString qtFileFilter(const std::u16string& filter) {
  const QStringList parts = QString::fromStdU16String(filter).split(QChar(0));
  QStringList out;
  // The pieces are taken two at a time. The empty piece after the final NUL, or an unpaired last
  // name, is skipped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i + 1].isEmpty()) continue;
    const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
    out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
  }
  return out.join(QStringLiteral(";;"));
}

}  // namespace zep::ui::qt
