#pragma once

// The notifier moved down to the foundation so that services can be state objects too.
#include "foundation/async/change_notifier.h"
