#pragma once

// Whether a service is the real one or the stand-in of a subsystem this build does not have yet.
// A stand-in ("Unavailable…") fails each operation with a message naming what is missing, or
// does nothing where doing nothing is harmless; the library lists the stand-ins it holds in its
// sources summary line, so a support log shows what the build lacked.

namespace zelv {

class ServiceAvailability {
public:
    virtual ~ServiceAvailability() = default;
    // False only for the stand-ins.
    virtual bool available() const { return true; }
};

} // namespace zelv
