/*
 * Supplies the reads a remote gets for free from its readWithRevision, and the helpers that carry
 * a large document from the network to text. The loop only gathers chunks in readDocumentChunks;
 * decodeDocumentBytes then joins, decodes and hashes them on a worker. The chunk list is moved
 * from one step to the next, so the bytes aren't copied on the loop.
 */
#include "services/profile_sync/sync_remote.h"

#include "base/text_hash.h"
#include "foundation/async/ui_yield.h"
#include "foundation/async/worker.h"
#include "foundation/network/network_errors.h"

#include <QStringDecoder>

namespace zelv {

QCoro::Task<std::optional<QString>> SyncRemote::read(QString path) {
    const RemoteRead r = co_await readWithRevision(std::move(path));
    co_return r.text;
}

QCoro::Task<RemoteRead> SyncRemote::readIfChanged(QString path, QString known) {
    RemoteRead r = co_await readWithRevision(std::move(path));
    // With no document both stay absent, so a missing document is not reported as unchanged,
    // whatever `known` holds.
    if (!r.validator) r.validator = r.revision;
    r.unchanged = r.validator && *r.validator == known;
    co_return r;
}

QString fingerprint(QStringView text) {
    return textFingerprint(text);
}

QCoro::Task<DecodedDocument> decodeDocumentBytes(QList<QByteArray> utf8, bool withFingerprint) {
    co_return co_await runOnWorkerThread<DecodedDocument>(
        [chunks = std::move(utf8), withFingerprint]() mutable {
            // Joined here: a character may straddle two chunks.
            QByteArray bytes;
            if (chunks.size() == 1) {
                bytes = std::move(chunks.front());
            } else {
                qsizetype size = 0;
                for (const QByteArray& c : chunks)
                    size += c.size();
                bytes.reserve(size);
                for (const QByteArray& c : chunks)
                    bytes.append(c);
            }
            // Dropped before decoding, so the chunks don't take up memory beside the joined bytes
            // and the text.
            chunks = QList<QByteArray>();
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = decoder(bytes);
            // The bytes go here, not on the loop.
            bytes = QByteArray();
            // Stateless decoding also counts a character cut off at the end as an error, so a
            // truncated document gives no text.
            if (decoder.hasError()) return DecodedDocument{};
            DecodedDocument out;
            if (withFingerprint) out.fingerprint = fingerprint(text);
            out.text = std::move(text);
            return out;
        });
}

QCoro::Task<QList<QByteArray>> readDocumentChunks(std::shared_ptr<HttpBodyStream> body, int64_t maxBytes) {
    QList<QByteArray> chunks;
    if (!body) co_return chunks;
    int64_t total = 0;
    SliceWatch watch;
    for (;;) {
        std::optional<QByteArray> chunk;
        // A chunk that has already arrived is taken without suspending; an absent one ends the
        // body.
        if (!body->readReady(chunk)) chunk = co_await body->next();
        if (!chunk) break;
        total += chunk->size();
        // Checked before the chunk is kept. With a limit of 10, chunks of 6 and 4 pass and one
        // more byte cancels the body.
        if (total > maxBytes) {
            body->cancel();
            throw ResponseTooLargeException(
                QStringLiteral("Response body larger than %1 bytes").arg(maxBytes));
        }
        chunks.append(std::move(*chunk));
        if (watch.elapsedMs() >= kSliceBudgetMs) co_await yieldUiIfDue(watch, QStringLiteral("sync-read"));
    }
    co_return chunks;
}

QCoro::Task<QString> fingerprintOffLoop(QString text) {
    co_return co_await runOnWorkerThread<QString>([text = std::move(text)] { return fingerprint(text); });
}

} // namespace zelv
