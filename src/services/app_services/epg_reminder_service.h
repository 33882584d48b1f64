#pragma once

// The process-wide service that schedules guide reminder notifications; the library only holds
// a reference to it. Nothing is scheduled until the service is built.

namespace zelv {

class EpgReminderService {
public:
    virtual ~EpgReminderService() = default;
    static EpgReminderService& instance();
};

} // namespace zelv
