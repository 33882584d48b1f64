#include "library/sports/sports_provider.h"

// The interface and its null implementation live in the header; this file gives them their
// meta-object code.
