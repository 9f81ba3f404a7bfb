// Must not compile: this program links the configuration library only, not the client utility.
#include "kav/kav_app.h"

int main() { return 0; }
