#pragma once

// Google Drive (REST v3) as a sync remote: each path segment a Drive folder from the root of the
// user's Drive, each document a file of type "application/json". Duplicate folders or files (two
// devices creating one at once) resolve to the oldest, so every device settles on the same one.
// The access token is renewed once after a 401 (and first when there is none); renewed tokens
// go to the listener. Each request has 20 s for its answer and 20 s of body silence.

#include "foundation/network/http_client.h"
#include "services/profile_sync/google_drive_auth.h"
#include "services/profile_sync/sync_remote.h"

#include <QHash>
#include <QUrl>

#include <functional>
#include <memory>

namespace zelv {

class GoogleDriveRemote final : public SyncRemote {
public:
    static inline const QString kFolderType = QStringLiteral("application/vnd.google-apps.folder");
    static constexpr std::chrono::seconds kRequestTimeout{20};
    static constexpr int64_t kMaxBodyBytes = 64LL * 1024 * 1024;

    struct Tokens {
        QString accessToken;
        QString refreshToken;
        std::optional<DateTime> expiresAt;
    };
    using TokenListener = std::function<void(const GoogleOAuthTokens&)>;

    // client: none makes a client of the HTTP stack on first use, closed by close(). clients:
    // the profile's; its "metadata" client carries every request (token renewals too) while
    // there is one.
    GoogleDriveRemote(Tokens tokens, QString clientId, QString clientSecret, TokenListener onTokens = {},
                      HttpClientPtr client = {}, SyncClientSource clients = {});
    ~GoogleDriveRemote() override;

    // A name in a Drive query: "\" and "'" escaped with a backslash.
    static QString escapeQueryName(const QString& name);

    QCoro::Task<RemoteRead> readWithRevision(QString path) override;
    // The file's metadata alone while it still has the validator: its Drive id (never reused,
    // in any account) and content MD5.
    QCoro::Task<RemoteRead> readIfChanged(QString path, QString known) override;
    QString identity() const override { return QStringLiteral("googleDrive"); }
    QCoro::Task<> write(QString path, QString text) override;
    QCoro::Task<bool> writeIfUnchanged(QString path, QString text, std::optional<QString> expected) override;
    QCoro::Task<QStringList> list(QString folder) override;
    QCoro::Task<> probe(bool requireWrite) override;
    void close() override;

private:
    QCoro::Task<HttpFullResponse> send(QString method, QUrl url, HttpHeaders headers = {},
                                       QByteArray body = {});
    QCoro::Task<HttpFullResponse> sendOnce(QString method, QUrl url, HttpHeaders headers, QByteArray body);
    QCoro::Task<> ensureFreshToken(bool force);
    QCoro::Task<HttpClientPtr> client();
    QCoro::Task<std::optional<QString>> folderIdFor(QString path, bool create);
    QCoro::Task<std::optional<QString>> findChild(QString parentId, QString name, bool folder);
    QCoro::Task<std::optional<QString>> createFolder(QString parentId, QString name);
    QCoro::Task<std::optional<QString>> fileIdFor(QString path);
    QCoro::Task<std::optional<QString>> revisionFor(QString path);
    QCoro::Task<> overwrite(QString path, QString text);
    QCoro::Task<> createFile(QString path, QString text);
    QUrl api(const QString& path, const QList<std::pair<QString, QString>>& query = {}) const;

    Tokens m_tokens;
    QString m_clientId;
    QString m_clientSecret;
    TokenListener m_onTokens;
    HttpClientPtr m_client;
    SyncClientSource m_clients;
    std::unique_ptr<GoogleDriveAuth> m_auth;
    QHash<QString, QString> m_folderIds;
    QHash<QString, QString> m_fileIds;
};

} // namespace zelv
