#include "services/profile_sync/sync_remote.h"

#include "base/text_hash.h"

namespace zelv {

QCoro::Task<std::optional<QString>> SyncRemote::read(QString path) {
    const RemoteRead r = co_await readWithRevision(std::move(path));
    co_return r.text;
}

QCoro::Task<RemoteRead> SyncRemote::readIfChanged(QString path, QString known) {
    RemoteRead r = co_await readWithRevision(std::move(path));
    if (!r.validator) r.validator = r.revision;
    r.unchanged = r.validator && *r.validator == known;
    co_return r;
}

QString fingerprint(QStringView text) {
    return textFingerprint(text);
}

} // namespace zelv
