#pragma once

// A folder on this machine (often one a cloud-drive client mirrors). The revision is the
// fingerprint of the text; the compare and the rename happen under flock on "<file>.lock", so
// two processes writing one document never lose each other's write.

#include "services/profile_sync/sync_remote.h"

namespace zelv {

class LocalFolderRemote final : public SyncRemote {
public:
    explicit LocalFolderRemote(QString root);

    const QString& root() const { return m_root; }
    QString resolve(const QString& path) const;

    QCoro::Task<std::optional<QString>> read(QString path) override;
    QCoro::Task<RemoteRead> readWithRevision(QString path) override;
    QCoro::Task<> write(QString path, QString text) override;
    QCoro::Task<bool> writeIfUnchanged(QString path, QString text, std::optional<QString> expected) override;
    QCoro::Task<QStringList> list(QString folder) override;
    QCoro::Task<> probe(bool requireWrite) override;
    // The revision is the text's own fingerprint: the folder's path names it enough.
    QString identity() const override;

private:
    QString m_root;
};

} // namespace zelv
