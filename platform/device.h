// The device folder: one folder holds the whole state of one emulated device (registry, file
// system, run-time objects, certificate stores, hardware description).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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

// Makes `dir` a device, keeping whatever is already there: the folder and its layout (fs/Windows,
// fs/Temp, run/, certs/MY, certs/Root, certs/CA), an empty registry when it has none, and
// device.json with `description` when it has none. Everything made is its owner's alone (folders
// 0700, files 0600), the device folder itself included. This is how `zepdevice create` (and a
// test's fixture) makes a device; nothing else does. Returns false with `error` set when
// something cannot be made.
bool makeDeviceLayout(const std::filesystem::path& dir, std::string& error,
                      std::string_view description = "{}\n");

// Why `dir` is not a device: empty when it is one (device.json and registry.db files and an fs/
// folder, none of them a link), else a message for people that names the folder and what is
// missing.
std::string notADevice(const std::filesystem::path& dir);

// Prepares a program (every tool and device program but `zepdevice create`) to work on
// deviceDir(): refuses a folder that is not a device, a damaged registry and a device.json that
// cannot be read, with `error` set to a message for people and nothing created or written; on
// success makes everything the program creates from now on its owner's alone (umask 077).
bool enterDevice(std::string& error);

}  // namespace zep::platform
