/*
 * Small stateless helpers that pair an item with its play address, list its request headers for
 * the engine, and clean or classify the player's failure messages.
 */
#include "library/playback/playback_rules_pending.h"

#include "ingest/playback/playback_address.h"

#include "foundation/diagnostics/log_redactor.h"

namespace zelv {

QCoro::Task<PreparedPlayable> preparePlayable(PlaybackProvider& playback, MediaItem item) {
    Q_UNUSED(playback);
    // Read before the item is moved into the result.
    const QString url = item.playUrl();
    co_return PreparedPlayable{std::move(item), url};
}

QList<QPair<QString, QString>> engineHeadersForPlayUrl(const QString& playUrl, const HeaderMap& itemHeaders) {
    QList<QPair<QString, QString>> headers;
    for (const auto& [name, value] : headersForPlayUrl(playUrl, itemHeaders))
        headers.append({name, value});
    return headers;
}

QString surfacePlayerError(const QString& failure) {
    return LogRedactor::instance().scrub(failure);
}

bool isBenignPlayerMessage(const QString& message) {
    return message.trimmed().isEmpty();
}

// Matches the phrase anywhere in the message and in either case, so text around it does not
// matter.
bool isFatalStreamOpenFailure(const QString& message) {
    return message.contains(QLatin1String("Failed to open"), Qt::CaseInsensitive);
}

} // namespace zelv
