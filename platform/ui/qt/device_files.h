// The device's file system as a Qt file dialog sees it: device paths ("\Temp\log.txt") are files
// below the device folder's fs/, and file filters in the platform's form become Qt's.
#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <string>

namespace zep::ui::qt {

// The host folder where a file dialog starts for device folder `deviceFolder`: its place under
// fs/ when it names an existing folder, else fs/ itself (also for an empty path).
std::filesystem::path hostStartFolder(const std::u16string& deviceFolder);

// The device path of a host path below fs/ ("\Storage Card\a.txt"; fs/ itself is "\"); nullopt
// for a path outside fs/ (a person may browse anywhere in the dialog, the device cannot).
std::optional<std::u16string> devicePathOf(const std::filesystem::path& host);

// "Text\0*.txt;*.log\0All\0*.*\0" (NUL-separated name/pattern pairs) as Qt's
// "Text (*.txt *.log);;All (*.*)". Empty for an empty filter; a name without a pattern is dropped.
QString qtFileFilter(const std::u16string& filter);

}  // namespace zep::ui::qt
