/*
 * Maps each client kind to a fixed text name through a switch without a default label, so a
 * compiler that warns about unhandled enumerators can point at a kind added without a name.
 */
#include "services/service_client.h"

namespace zelv {

QString toName(ServiceClientKind kind) {
    switch (kind) {
    case ServiceClientKind::plex:
        return QStringLiteral("plex");
    case ServiceClientKind::plexAccount:
        return QStringLiteral("plexAccount");
    case ServiceClientKind::simkl:
        return QStringLiteral("simkl");
    case ServiceClientKind::tmdb:
        return QStringLiteral("tmdb");
    case ServiceClientKind::trakt:
        return QStringLiteral("trakt");
    case ServiceClientKind::serializd:
        return QStringLiteral("serializd");
    case ServiceClientKind::betaseries:
        return QStringLiteral("betaseries");
    case ServiceClientKind::segments:
        return QStringLiteral("segments");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("unknown");
}

} // namespace zelv
