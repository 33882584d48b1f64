#include "services/metadata/tmdb_client.h"

#include "base/zelv_error.h"

namespace zelv {

QCoro::Task<bool> UnavailableTmdbClient::validate(TmdbCredentials credentials) {
    if (credentials.apiKey().trimmed().isEmpty()) co_return false;
    throw ZelvError(QStringLiteral("The TMDB client is not available in this build."));
}

} // namespace zelv
