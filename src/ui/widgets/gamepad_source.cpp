#include "ui/widgets/gamepad_source.h"

// The interface has no code of its own; this file gives its meta-object a home.
