#pragma once

// A WebDAV collection: GET with the ETag as revision (else the text's fingerprint), PUT with
// If-Match / If-None-Match as the compare-and-swap, MKCOL for the folders and PROPFIND for the
// listing. Plain http only to this device or a private network; Basic credentials go only to
// the server's own origin (the HTTP stack drops them on a redirect elsewhere).

#include "foundation/network/http_client.h"
#include "services/profile_sync/sync_remote.h"

#include <QUrl>

namespace zelv {

class WebDavRemote final : public SyncRemote {
public:
    static constexpr int64_t kMaxBodyBytes = 64LL * 1024 * 1024;
    static constexpr std::chrono::seconds kRequestTimeout{60};

    // client: none builds a direct client of the HTTP stack on first use. clients: the profile's,
    // used while they are there (direct to this device and the local network, else metadata's).
    WebDavRemote(QUrl base, std::optional<QString> username, std::optional<QString> password,
                 HttpClientPtr client = {}, SyncClientSource clients = {});

    // Loopback and private addresses (literals), "localhost" and ".local" names.
    static bool isLocalHost(const QString& host);
    QUrl uriFor(const QString& path) const;
    // "if-match" form of a revision: quoted unless it already is (or is weak, or "*").
    static QString quotedRevision(const QString& revision);
    // The file names of a PROPFIND answer, in document order.
    static QStringList parseListing(const QByteArray& xml);

    QCoro::Task<RemoteRead> readWithRevision(QString path) override;
    // A GET with If-None-Match: a 304 sends no text. The validator is the server's ETag, weak
    // ones included (If-None-Match compares weakly).
    QCoro::Task<RemoteRead> readIfChanged(QString path, QString known) override;
    QString identity() const override;
    QCoro::Task<> write(QString path, QString text) override;
    QCoro::Task<bool> writeIfUnchanged(QString path, QString text, std::optional<QString> expected) override;
    QCoro::Task<QStringList> list(QString folder) override;
    QCoro::Task<> probe(bool requireWrite) override;
    void close() override;

private:
    // The request sent, with the credentials and time-out, through the client for its host.
    QCoro::Task<HttpResponse> open(QString method, QUrl url, HttpHeaders headers, QByteArray body);
    QCoro::Task<HttpFullResponse> send(QString method, QUrl url, HttpHeaders headers = {},
                                       QByteArray body = {});
    // A GET whose body is a document: kept in the chunks it came in.
    struct Document {
        HttpResponse head;
        QList<QByteArray> chunks;
    };
    QCoro::Task<Document> getDocument(QUrl url, HttpHeaders headers = {});
    QCoro::Task<> makeCollections(const QString& path);
    QCoro::Task<bool> put(QString path, QString text, std::optional<QString> condition, bool noneMatch);

    QUrl m_base;
    std::optional<QString> m_username;
    std::optional<QString> m_password;
    HttpClientPtr m_client;
    SyncClientSource m_clients;
};

} // namespace zelv
