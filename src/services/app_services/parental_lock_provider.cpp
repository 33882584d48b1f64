#include "services/app_services/parental_lock_provider.h"

// The interface lives in the header; this file gives it its meta-object code.
