// Must not compile: the store's value helpers are private to the configuration library, which
// this program links (through zepcfg's library).
#include "configlib/store_values.h"

int main() { return 0; }
