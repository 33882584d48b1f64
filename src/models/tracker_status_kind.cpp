/*
 * Maps the tracking states to their stored names and back, and tells which of them end a title's
 * active watching.
 */
#include "models/tracker_status_kind.h"

#include "models/enum_names.h"

namespace zelv {

namespace {
// Same order as the enum's values, their only link to them; a new value needs its name at the same
// position.
constexpr const char16_t* kNames[] = {u"watching",    u"completed", u"watchlist",
                                      u"planToWatch", u"hold",      u"dropped"};
} // namespace

QString toName(TrackerStatusKind v) {
    return enumName(std::span(kNames), v);
}
std::optional<TrackerStatusKind> trackerStatusKindFromName(QStringView name) {
    return enumFromName<TrackerStatusKind>(std::span(kNames), name);
}
QString toDiagnosticString(TrackerStatusKind v) {
    return QStringLiteral("TrackerStatusKind.") + toName(v);
}
bool isClosingStatus(TrackerStatusKind v) {
    return v == TrackerStatusKind::completed || v == TrackerStatusKind::hold ||
           v == TrackerStatusKind::dropped;
}

} // namespace zelv
