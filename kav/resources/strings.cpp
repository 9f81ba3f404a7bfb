// The program's own string table: page captions, the texts of the five pages, their messages and
// the value names of the Global page. The small dialogs keep their strings in dialog_strings.cpp.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <utility>

#include "kav/resources/kav_resources.h"

namespace kav {
namespace {

using Entry = std::pair<UINT, const char16_t*>;

// Page captions.
constexpr Entry kCaptions[] = {
    {1, u"Main"}, {2, u"Profile"}, {3, u"Status"}, {4, u"Diags"}, {5, u"Global"},
};

// Main page: fields, buttons, status line and radio type, shared with the Status page.
constexpr Entry kMain[] = {
    {258, u"--"},
    {270, u"FCC"},
    {271, u"ETSI"},
    {272, u"TELEC"},
    {273, u"Worldwide"},
    {274, u"---"},
    {275, u"KCC"},
    {533, u"Driver reload or\nreboot required"},
    {534, u"Error saving autoprofile global settings"},
    {535, u"No profiles enabled for AutoProfile!"},
    {769, u"Not ZEP card"},
    {770, u"Down"},
    {771, u"Externally Disabled"},
    {772, u"Not Associated"},
    {773, u"Disabled"},
    {774, u"Associated"},
    {775, u"LEAP Authenticated"},
    {776, u"EAP-FAST Authenticated"},
    {777, u"MS-PEAP Authenticated"},
    {778, u"PEAP-GTC Authenticated"},
    {779, u"EAP-TLS Authenticated"},
    {780, u"EAP-TTLS Authenticated"},
    {781, u"Unknown"},
    {782, u"BG"},
    {783, u"ABG"},
    {784, u"Non-Vantor"},
    {785, u"Admin Login"},
    {786, u"Admin Logout"},
    {787, u"About KAV"},
    {788, u"Active Profile:"},
    {789, u"Disable Radio"},
    {790, u"Enable Radio"},
    {791, u"Status:"},
    {792, u"Radio Type:"},
    {793, u"Reg. Domain:"},
    {794, u"Driver:"},
    {795, u"KAV:"},
    {796, u"Import/Export"},
    {797, u"List"},
    {798, u"Auto Profile:"},
    {799, u"On"},
    {800, u"Off"},
    {801, u"Continuous Transmit"},
    {802, u"Frequency Accuracy"},
    {803, u"Continuous Receive"},
    {804, u"FCC Test"},
    {805, u"FCC Test Mode"},
    {806, u"ABGN"},
    {807, u"PEAP-TLS Authenticated"},
    {808, u"Radio Disabled"},
    {809, u"Error"},
    {810, u"Unknown Error"},
    {811, u"BGN"},
};

// Profile page: buttons, labels, property names and the refusals of Commit, Rename and Delete.
constexpr Entry kProfile[] = {
    {519, u"Invalid config"},
    {520, u"Invalid config name"},
    {521, u"Couldn't commit the config"},
    {522, u"Invalid encryption type with selected EAP type"},
    {523, u"Cannot use PSK with an EAP type!"},
    {538, u"Invalid profile value!"},
    {540, u"Changes NOT saved.  Commit changes?"},
    {541, u"You must be in Admin mode to\nchange this field"},
    {542, u"Cannot delete the Active Profile"},
    {543, u"Cannot delete the Third Party Config"},
    {544, u"Error deleting config!"},
    {545, u"Invalid profile name,\nuse a non-blank name"},
    {1025, u"Credentials"},
    {1026, u"WEP keys/PSKs"},
    {1027, u"Rename"},
    {1028, u"Delete"},
    {1029, u"New"},
    {1030, u"Scan"},
    {1031, u"Commit"},
    {1032, u"Edit Profile:"},
    {1033, u"Encryption:"},
    {1034, u"Radio:"},
    {1035, u"Save Changes:"},
    {1036, u"EAP Type:"},
    {1037, u"SSID"},
    {1038, u"Client Name"},
    {1039, u"Power Save"},
    {1040, u"Tx Power"},
    {1041, u"Bit Rate"},
    {1042, u"Radio Mode"},
    {1043, u"Auth Type"},
};

// Status page: line prefixes and labels.
constexpr Entry kStatus[] = {
    {1281, u"Connection Channel:"},
    {1282, u"IP:"},
    {1283, u"MAC:"},
    {1284, u"Pings"},
    {1285, u"Beacon Period:"},
    {1286, u"Status: "},
    {1287, u"Device Name: "},
    {1288, u"Device Name: [Unnamed]"},
    {1291, u"Tx Power:  "},
    {1297, u"Bit Rate: "},
    {1298, u"Profile: "},
};

// Diags page: buttons, labels and the refusals of a ping start.
constexpr Entry kDiags[] = {
    {524, u"Still in Ping test!"},
    {525, u"No address!"},
    {526, u"Invalid characters in ping address"},
    {527, u"Invalid address"},
    {1537, u"Diagnostics"},
    {1538, u"Save To..."},
    {1539, u"(Re)connect"},
    {1540, u"Release/Renew"},
    {1541, u"IP Address:"},
    {1543, u"Profile: ---"},
    {1544, u"Start Ping"},
    {1545, u"Stop Ping"},
};

// Global page: labels, the 26 property names and the messages of its value checks and Commit.
constexpr Entry kGlobal[] = {
    {528, u"Internal error - invalid combination"},
    {529, u"Internal error - invalid combination 2"},
    {530, u"Internal error - invalid combination 3"},
    {531, u"You must be in Admin mode to\nchange this field"},
    {532, u"Power-cycle for WMM changes to take effect"},
    {1793, u"Commit"},
    {1794, u"Property:"},
    {1795, u"Changing this setting will reset the connection."},
    {1796, u"Value:"},
    {1797, u"Save Changes:"},
    {1798, u"Roam Trigger"},
    {1799, u"Roam Delta"},
    {1800, u"Roam Period"},
    {1801, u"BG Channel Set"},
    {1802, u"DFS Channels"},
    {1803, u"Aggressive Scan"},
    {1804, u"CCX features"},
    {1805, u"WMM"},
    {1806, u"Auth Server"},
    {1807, u"TX Diversity"},
    {1808, u"RX Diversity"},
    {1809, u"Frag Thresh"},
    {1810, u"RTS Thresh"},
    {1811, u"LED"},
    {1812, u"Tray Icon"},
    {1814, u"Admin Password"},
    {1815, u"Auth Timeout s"},
    {1816, u"Certs Path"},
    {1817, u"Ping Payload"},
    {1818, u"Ping Timeout ms"},
    {1819, u"Ping Delay ms"},
    {1870, u"Invalid Frag Threshold Entry"},
    {1871, u"Invalid RTS Threshold Entry"},
    {1872, u"Invalid Ping Timeout Entry"},
    {1873, u"Invalid Ping Delay Entry"},
    {1874, u"Invalid Auth Timeout Entry"},
    {1875, u"FAILED to change Global Settings"},
    {1876, u"Global changes NOT saved.\nCommit changes?"},
    {1877, u"PMK Caching"},
    {1880, u"Ad Hoc Channel"},
    {1881, u"TTLS Inner Method"},
    {1892, u"DFS Scan Time"},
    {1893, u"Invalid DFS Scan Time"},
    {1897, u"No Creds Prompt"},
};

// Value names of the Global page's drop-down lists (each at most 21 characters, the page loads
// them into 22-character buffers). Our own numbering inside 1820..1897: every distinct text once,
// in the order the property table first uses it; the PMK and TTLS values sit after their property
// names. The Global page takes its ids from here:
//   Roam Trigger  1820..1828 ("-50 dBm".."-90 dBm"), Custom 1829
//   Roam Delta    1830..1836 ("35 dBm".."5 dBm"), Custom 1829
//   Roam Period   1837..1848 ("60 sec".."5 sec"), Custom 1829
//   BG Chan. Set  Full 1849, "1, 6, 11" 1850, "1, 7, 13" 1851, Custom 1829
//   Off 1852, On 1853, Optimized 1854 (DFS, Aggressive Scan, CCX, WMM, LED, Tray Icon, No Creds)
//   Auth Server   1855, 1856
//   TX/RX Div.    Main only 1857, Aux only 1858, On 1853, On-start on Main 1859, on Aux 1860
//   Ping Payload  1861..1866 ("32 bytes".."1024 bytes")
//   PMK Caching   1878, 1879
//   TTLS Inner    1882..1887
constexpr Entry kGlobalValues[] = {
    {1820, u"-50 dBm"},
    {1821, u"-55 dBm"},
    {1822, u"-60 dBm"},
    {1823, u"-65 dBm"},
    {1824, u"-70 dBm"},
    {1825, u"-75 dBm"},
    {1826, u"-80 dBm"},
    {1827, u"-85 dBm"},
    {1828, u"-90 dBm"},
    {1829, u"Custom"},
    {1830, u"35 dBm"},
    {1831, u"30 dBm"},
    {1832, u"25 dBm"},
    {1833, u"20 dBm"},
    {1834, u"15 dBm"},
    {1835, u"10 dBm"},
    {1836, u"5 dBm"},
    {1837, u"60 sec"},
    {1838, u"55 sec"},
    {1839, u"50 sec"},
    {1840, u"45 sec"},
    {1841, u"40 sec"},
    {1842, u"35 sec"},
    {1843, u"30 sec"},
    {1844, u"25 sec"},
    {1845, u"20 sec"},
    {1846, u"15 sec"},
    {1847, u"10 sec"},
    {1848, u"5 sec"},
    {1849, u"Full"},
    {1850, u"1, 6, 11"},
    {1851, u"1, 7, 13"},
    {1852, u"Off"},
    {1853, u"On"},
    {1854, u"Optimized"},
    {1855, u"Type 1"},
    {1856, u"Type 2"},
    {1857, u"Main only"},
    {1858, u"Aux only"},
    {1859, u"On-start on Main"},
    {1860, u"On-start on Aux"},
    {1861, u"32 bytes"},
    {1862, u"64 bytes"},
    {1863, u"128 bytes"},
    {1864, u"256 bytes"},
    {1865, u"512 bytes"},
    {1866, u"1024 bytes"},
    {1878, u"Standard"},
    {1879, u"OPMK"},
    {1882, u"Auto-EAP"},
    {1883, u"MSCHAPV2"},
    {1884, u"MSCHAP"},
    {1885, u"PAP"},
    {1886, u"CHAP"},
    {1887, u"EAP-MSCHAPV2"},
};

// Site survey and Import/Export messages.
constexpr Entry kScanAndFiles[] = {
    {518, u"Invalid config file"},
    {536, u"No network selected!"},
};

}  // namespace

// Adds every string of the pages, the site survey and Import/Export to `m`; the dialogs' own
// strings (513, 515-517, 546, 2049..2311) are left to addDialogStrings.
void addStrings(zep::ui::ResourceModule& m) {
  for (const auto& table :
       {std::span<const Entry>(kCaptions), std::span<const Entry>(kMain),
        std::span<const Entry>(kProfile), std::span<const Entry>(kStatus),
        std::span<const Entry>(kDiags), std::span<const Entry>(kGlobal),
        std::span<const Entry>(kGlobalValues), std::span<const Entry>(kScanAndFiles)})
    for (const auto& [id, text] : table) {
      if (!m.strings.emplace(id, text).second) {
        std::fprintf(stderr, "kav: string %u listed twice in the string table\n", id);
        std::abort();
      }
    }
}

}  // namespace kav
