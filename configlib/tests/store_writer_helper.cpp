// Rewrites one profile of the device in $ZEP_DEVICE many times.
//   store_writer_helper PROFILE TAG ITERATIONS
#include <cstdio>
#include <cstdlib>

#include "configlib/config_store.h"
#include "configlib/tests/store_pattern.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: store_writer_helper PROFILE TAG ITERATIONS\n");
    return 2;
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
