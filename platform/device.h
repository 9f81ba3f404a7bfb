// The device folder: one folder holds the whole state of one emulated device (registry, file
// system, run-time objects, certificate stores, hardware description).
#pragma once

#include <filesystem>
#include <string>

namespace zep::platform {

// The default device folder: $XDG_STATE_HOME/zep/device, else ~/.local/state/zep/device.
std::filesystem::path defaultDeviceDir();

// The device this process belongs to: the folder set by setDeviceDir(), else $ZEP_DEVICE, else
// defaultDeviceDir(). Decided once; later changes of the environment do not move the process.
std::filesystem::path deviceDir();

// Moves this process to another device folder (closes the registry connection, so the next call
// uses the new folder) and exports it as ZEP_DEVICE for programs started from here.
void setDeviceDir(const std::filesystem::path& dir);

// Takes a "--device DIR" or "--device=DIR" option out of argv (argc and argv are updated) and
// applies it with setDeviceDir. Returns false, with `error` set, when DIR is missing.
bool takeDeviceOption(int& argc, char** argv, std::string& error);

// Creates the folder layout of a device (fs/Windows, fs/Temp, run/, certs/MY, certs/Root,
// certs/CA) below `dir`, keeping whatever is already there. Returns false with `error` set when a
// folder cannot be created.
bool makeDeviceLayout(const std::filesystem::path& dir, std::string& error);

}  // namespace zep::platform
