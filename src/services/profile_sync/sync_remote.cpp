#include "services/profile_sync/sync_remote.h"

#include "base/text_hash.h"

namespace zelv {

QCoro::Task<std::optional<QString>> SyncRemote::read(QString path) {
    const RemoteRead r = co_await readWithRevision(std::move(path));
    co_return r.text;
}

QString fingerprint(QStringView text) {
    return textFingerprint(text);
}

} // namespace zelv
