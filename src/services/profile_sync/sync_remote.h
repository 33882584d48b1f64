#pragma once

// Where a profile's sync document lives: a folder, a WebDAV server or Google Drive. Paths are
// relative, "/" between segments. A lost compare-and-swap is a false answer, never an error.

#include "base/zelv_error.h"
#include "foundation/network/http_client.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelv {

// A remote's failure; its message is shown to the user as it stands.
class SyncRemoteException : public ZelvError {
public:
    using ZelvError::ZelvError;
};

struct RemoteRead {
    // Both absent when there is no document.
    std::optional<QString> text{};
    // Opaque; changes whenever the document changes.
    std::optional<QString> revision{};
    // What a later readIfChanged is given to tell that the document is still this one.
    std::optional<QString> validator{};
    // readIfChanged: the document still has the validator it was given (the text may be absent).
    bool unchanged = false;
};

class SyncRemote {
public:
    virtual ~SyncRemote() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString path);
    virtual QCoro::Task<RemoteRead> readWithRevision(QString path) = 0;
    // The document unless it still has the validator `known`: then `unchanged`, without the
    // text where the remote can tell without sending it. Others read it whole and compare.
    virtual QCoro::Task<RemoteRead> readIfChanged(QString path, QString known);
    // Names the document store (kind, address, account) where validators from another store
    // could be taken for this one's; empty where the remote has no such name.
    virtual QString identity() const { return {}; }
    // Unconditional; creates the folders it needs.
    virtual QCoro::Task<> write(QString path, QString text) = 0;
    // Stores only while the document's revision is still `expected` (none: no document yet);
    // false when another writer won.
    virtual QCoro::Task<bool> writeIfUnchanged(QString path, QString text,
                                               std::optional<QString> expected) = 0;
    // The file names directly in the folder; empty for a missing folder.
    virtual QCoro::Task<QStringList> list(QString folder) = 0;
    // SyncRemoteException with a message for the user when the remote can't be used.
    virtual QCoro::Task<> probe(bool requireWrite) = 0;
    virtual void close() {}
};

// The profile's clients a remote sends through: the "metadata" scope's (proxied when the proxy
// covers it) and the direct one, for WebDAV on this device or the local network.
struct SyncClients {
    HttpClientPtr metadata;
    HttpClientPtr direct;
};
// Asked at each request, as a proxy change replaces the clients; none: the remote's own client
// of the stack. A remote never closes the clients it is given.
using SyncClientSource = std::function<std::optional<SyncClients>()>;

// The revision of a text that has no other: its UTF-16 length, "-", its FNV-1a hash.
QString fingerprint(QStringView text);

// A document's bytes as text (none when they are not UTF-8), with the text's fingerprint when
// asked for. On a worker: a profile's document runs to megabytes, and decoding and hashing it
// on the loop would hold the window for frames.
struct DecodedDocument {
    std::optional<QString> text{};
    QString fingerprint{};
};
QCoro::Task<DecodedDocument> decodeDocumentBytes(QList<QByteArray> utf8, bool withFingerprint);
// A document's body as it arrives, chunk by chunk and never joined on the loop, which is given
// back between slices; more than maxBytes fails with ResponseTooLargeException.
QCoro::Task<QList<QByteArray>> readDocumentChunks(std::shared_ptr<HttpBodyStream> body, int64_t maxBytes);
// The fingerprint of a text, on a worker.
QCoro::Task<QString> fingerprintOffLoop(QString text);

} // namespace zelv
