/*
 * Decides which addresses may go to another player, and keeps the installed player in a
 * function-local slot that starts with the unavailable one. canOpenUrl is a pure check on the
 * text; open does not call it here, so callers ask first.
 */
#include "services/app_services/external_player.h"

#include "base/zelv_error.h"

#include <QUrl>

namespace zelv {

namespace {

std::shared_ptr<ExternalPlayer>& slot() {
    static std::shared_ptr<ExternalPlayer> player = std::make_shared<UnavailableExternalPlayer>();
    return player;
}

} // namespace

bool ExternalPlayer::canOpenUrl(const std::optional<QString>& url) {
    if (!url) return false;
    // Trimmed before the dash test, so leading blanks can't hide an option.
    const QString text = url->trimmed();
    // A player would read it as one of its options.
    if (text.isEmpty() || text.startsWith(u'-')) return false;
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid()) return false;
    static const QStringList schemes = {
        QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("content"),
        QStringLiteral("rtsp"), QStringLiteral("rtsps"), QStringLiteral("udp"),  QStringLiteral("rtp")};
    const QString scheme = parsed.scheme().toLower();
    // No scheme passes, so a plain path such as /films/a.mkv is accepted, while mailto is not.
    return scheme.isEmpty() || schemes.contains(scheme);
}

bool ExternalPlayer::canOpenItem(const MediaItem& item) {
    return canOpenUrl(item.playUrl());
}

ExternalPlayer& ExternalPlayer::current() {
    return *slot();
}

// Releases the slot's hold on the old player, so a reference from current() must not be kept
// across this call.
void ExternalPlayer::setCurrent(std::shared_ptr<ExternalPlayer> player) {
    slot() = player ? std::move(player) : std::make_shared<UnavailableExternalPlayer>();
}

QString UnavailableExternalPlayer::missingMessage() {
    return QStringLiteral("External players are not available in this build (no player launcher)");
}

QCoro::Task<> UnavailableExternalPlayer::open(QString, QString) {
    throw ZelvError(missingMessage());
    // Never reached, but it makes this function a coroutine: the error travels in the task and
    // appears when it is awaited, not at the call itself.
    co_return;
}

} // namespace zelv
