// zepcfg: the profile and settings command line of a device.
#include <iostream>
#include <string>

#include "platform/device.h"
#include "tools/zepcfg/zepcfg_cli.h"

int main(int argc, char** argv) {
  std::string error;
  if (!zep::platform::takeDeviceOption(argc, argv, error)) {
    std::cerr << "zepcfg: " << error << "\n";
    return zep::zepcfg::kExitUsage;
  }
  // Only zepdevice makes devices: a mistyped folder is refused, whatever the command.
  const bool help =
      argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "help");
  if (!help && !zep::platform::enterDevice(error)) {
    std::cerr << "zepcfg: " << error << "\n";
    return zep::zepcfg::kExitFailed;
  }
  return zep::zepcfg::run(argc, argv, std::cout, std::cerr, std::cin);
}
