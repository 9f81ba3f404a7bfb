// Must not compile: the window table is private to the window layer, even for a program with
// windows (the client utility's library links the layer).
#include "platform/ui/window_state.h"

int main() { return 0; }
