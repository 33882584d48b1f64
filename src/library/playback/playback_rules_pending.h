#pragma once

// The address and error rules the session calls, in their plain form until the rules of the
// playable address and of engine errors are in: the item's own address with its own headers,
// and engine texts shown redacted.

#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

namespace zelv {

class PlaybackProvider;

struct PreparedPlayable {
    MediaItem item;
    QString playUrl;
};

QCoro::Task<PreparedPlayable> preparePlayable(PlaybackProvider& playback, MediaItem item);
QList<QPair<QString, QString>> engineHeadersForPlayUrl(const QString& playUrl, const HeaderMap& itemHeaders);
// The text of the error overlay for a failure (redacted).
QString surfacePlayerError(const QString& failure);
// Engine chatter that is no failure of the open.
bool isBenignPlayerMessage(const QString& message);
// A failure to open the stream at all: it stays on screen even when frames play.
bool isFatalStreamOpenFailure(const QString& message);

} // namespace zelv
