// zepcfg: the profile and settings command line over the configuration library.
#pragma once

#include <iosfwd>

namespace zep::zepcfg {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the library refused or failed; the message names the code
inline constexpr int kExitUsage = 2;

// Runs one command line (argv[0] is the program name; "--device DIR" must already have been
// applied by the caller). Results go to `out`, messages to `err`; secrets typed as "-" are read
// from `in`, one line each. Returns the exit status.
int run(int argc, char** argv, std::ostream& out, std::ostream& err, std::istream& in);

}  // namespace zep::zepcfg
