#include "library/playback/playback_errors.h"

#include "base/zelv_error.h"
#include "foundation/diagnostics/log_redactor.h"
#include "ingest/playback/drm_detect.h"

namespace zelv {

QString shownPlayerError(QStringView text) {
    return LogRedactor::instance().scrub(surfacePlayerError(text));
}

QString shownPlayerError(const std::exception& failure) {
    return LogRedactor::instance().scrub(surfacePlayerError(failure));
}

QString ownPlayerErrorText(const std::exception& failure) {
    if (const auto* error = dynamic_cast<const ZelvError*>(&failure))
        return LogRedactor::instance().scrub(error->message());
    return LogRedactor::instance().scrub(QString::fromUtf8(failure.what()));
}

} // namespace zelv
