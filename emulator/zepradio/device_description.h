// The part of the device description (device.json) that the emulated radio driver reads: the
// radio, the addresses its DHCP hands out, and the networks in range. The platform's description
// module reads and parses the file; this is the radio's view of it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/device_description.h"

namespace zep::emu {

using platform::Cipher;
using platform::DhcpDesc;
using platform::ipv4Text;
using platform::is5GHz;
using platform::isDocumentationAddress;
using platform::NetworkDesc;
using platform::parseIpv4;
using platform::RadioDesc;
using platform::Security;
using platform::WorldDesc;

// The world of the description in `text` (see DeviceDescription::world). Text that does not
// parse gives all defaults and a warning.
WorldDesc parseWorld(const std::string& text, std::vector<std::string>& warnings);

// The same from a file; a missing file gives the defaults without a warning.
WorldDesc loadWorld(const std::filesystem::path& file, std::vector<std::string>& warnings);

}  // namespace zep::emu
