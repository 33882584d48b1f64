#include "services/app_services/update_provider.h"

namespace zelv {

UpdateProvider::~UpdateProvider() = default;

} // namespace zelv
