// The build scans a header for QML types through its source file.
#include "ui/models/library_types.h"
