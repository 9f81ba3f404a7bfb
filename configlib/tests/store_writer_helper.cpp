// Writes to the device in $ZEP_DEVICE many times.
//   store_writer_helper PROFILE TAG ITERATIONS   rewrites one profile
//   store_writer_helper member PROFILE ITERATIONS
//                                                turns the profile's auto-profile bit off and on,
//                                                ending with on
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "configlib/config_store.h"
#include "configlib/tests/store_pattern.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: store_writer_helper PROFILE TAG ITERATIONS | member PROFILE ITERATIONS\n");
    return 2;
  }
  if (std::strcmp(argv[1], "member") == 0) {
    const char* name = argv[2];
    const int iterations = std::atoi(argv[3]);
    for (int i = 0; i < iterations; ++i) {
      const uint32_t on = (iterations - 1 - i) % 2 == 0 ? 1 : 0;
      const int rc = SetAutoProfileMember(name, on);
      if (rc != ZEPERR_SUCCESS) {
        std::fprintf(stderr, "SetAutoProfileMember(%s) failed at %d: %d\n", name, i, rc);
        return 1;
      }
    }
    return 0;
  }
  const char* name = argv[1];
  const int tag = std::atoi(argv[2]);
  const int iterations = std::atoi(argv[3]);
  for (int i = 0; i < iterations; ++i) {
    ConfigRecord rec = zep::testing::patternRecord(name, tag, i);
    const int rc = ModifyConfig(name, &rec);
    if (rc != ZEPERR_SUCCESS) {
      std::fprintf(stderr, "ModifyConfig(%s) failed at %d: %d\n", name, i, rc);
      return 1;
    }
  }
  return 0;
}
