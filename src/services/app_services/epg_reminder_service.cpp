#include "services/app_services/epg_reminder_service.h"

namespace zelv {

EpgReminderService& EpgReminderService::instance() {
    static EpgReminderService service;
    return service;
}

} // namespace zelv
