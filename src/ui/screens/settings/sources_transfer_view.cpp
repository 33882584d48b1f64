/*
 * Moves a profile's sources to and from a file, with one transfer running at a time under m_busy.
 * Export builds a document from the library, encodes it and writes it on a worker thread. Import
 * takes two calls: readImport() decodes the file into m_pending, so the page can ask for a
 * passphrase if pendingEncrypted() says so, and importPending() then hands a copy to the library.
 * Failures of either coroutine arrive in the handler given to m_scope.start(), which logs them,
 * shows a message and clears m_busy.
 */
#include "ui/screens/settings/sources_transfer_view.h"

#include "foundation/async/worker.h"
#include "foundation/diagnostics/zelv_log.h"
#include "foundation/files/atomic_file_writer.h"
#include "foundation/network/network_errors.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "storage/stores/sources_export_text.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_localization.h"

#include <QFile>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"SourcesTransfer"_s;
// An export of thousands of sources stays far below this; a larger file is not one.
constexpr qint64 kMaxImportBytes = 32 * 1024 * 1024;

// Takes a key of the message catalogue, not finished text; args fill the placeholders of that
// message.
void toast(const QString& key, const QVariantList& args = {}) {
    AppMessenger::instance().showMessage(uiLocalization().message(key, args));
}

// An unknown name falls through to omitted, so a misspelt mode leaves the secrets out of the file.
SourcesSecretsMode secretsModeFromName(const QString& name) {
    if (name == u"encrypted"_s) return SourcesSecretsMode::encrypted;
    if (name == u"plaintext"_s) return SourcesSecretsMode::plaintext;
    return SourcesSecretsMode::omitted;
}

} // namespace

SourcesTransferView::SourcesTransferView(QObject* parent) : QObject(parent) {}

// Defined here because m_pending is a unique_ptr to a class the header only declares, and deleting
// it needs the full type.
SourcesTransferView::~SourcesTransferView() {
    disconnect(m_libraryConnection);
    m_scope.dispose();
}

LibraryProvider* SourcesTransferView::library() const {
    return m_library;
}

void SourcesTransferView::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    disconnect(m_libraryConnection);
    m_library = library;
    if (library)
        m_libraryConnection =
            connect(&library->sources(), &SourcesTheme::sourcesChanged, this, &SourcesTransferView::changed);
    Q_EMIT changed();
}

int SourcesTransferView::sourceCount() const {
    return m_library ? int(m_library->sources().sources().size()) : 0;
}

bool SourcesTransferView::pendingEncrypted() const {
    return m_pending && m_pending->secretsMode() == SourcesSecretsMode::encrypted;
}

void SourcesTransferView::setBusy(bool busy) {
    // Repeated values send no signal, so changed() marks a real start or end of a transfer.
    if (m_busy == busy) return;
    m_busy = busy;
    Q_EMIT changed();
}

void SourcesTransferView::exportTo(const QUrl& file, const QString& mode, const QString& passphrase) {
    if (m_busy || !m_library) return;
    // Only a file of this machine can be written.
    if (!file.isLocalFile()) {
        toast(u"sourcesExportFailed"_s);
        return;
    }
    setBusy(true);
    LivenessToken alive = m_scope.token();
    m_scope.start(runExport(file.toLocalFile(), mode, passphrase), [this, alive](std::exception_ptr error) {
        // Logging uses nothing of the view and so comes before the liveness check: a failure is
        // recorded even after the page has closed. Everything below needs the view.
        ZelvLog::w(kTag, u"export failed"_s, errorText(error));
        if (!alive) return;
        toast(u"sourcesExportFailed"_s);
        setBusy(false);
    });
}

// Catches nothing itself: an exception from building, encoding or writing skips the lines after it
// and is dealt with in exportTo().
QCoro::Task<> SourcesTransferView::runExport(QString path, QString mode, QString passphrase) {
    LivenessToken alive = m_scope.token();
    const SourcesSecretsMode secrets = secretsModeFromName(mode);
    SourcesExportDocument document = co_await m_library->sources().buildSourcesExport(
        secrets,
        secrets == SourcesSecretsMode::encrypted ? std::optional<QString>(passphrase) : std::nullopt);
    const QByteArray bytes = encodeSourcesExport(document).toUtf8();
    // Whatever the chosen file held is replaced whole, and the export is private (it may hold
    // what leads to the user's servers even without secrets).
    co_await runOnWorkerThread<void>([path, bytes] { writeFileAtomically(path, bytes); });
    if (!alive) co_return;
    setBusy(false);
    toast(u"sourcesExported"_s);
}

bool SourcesTransferView::readImport(const QUrl& url) {
    // The earlier document goes before any check, so a failed read leaves nothing that
    // importPending() could import by mistake.
    m_pending.reset();
    Q_EMIT changed();
    if (m_busy) return false;
    if (!url.isLocalFile()) {
        toast(u"sourcesImportFailed"_s);
        return false;
    }
    QFile file(url.toLocalFile());
    QByteArray bytes;
    // The size is tested before reading, so an oversized file never reaches memory; exactly
    // 33,554,432 bytes still passes. A file that cannot be opened or is too large leaves bytes
    // empty and shares the message for a blank file.
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxImportBytes) bytes = file.readAll();
    if (bytes.trimmed().isEmpty()) {
        toast(u"sourcesImportFailed"_s);
        return false;
    }
    std::optional<SourcesExportDocument> document = tryDecodeSourcesExport(bytes);
    if (!document) {
        toast(u"sourcesImportInvalid"_s);
        return false;
    }
    m_pending = std::make_unique<SourcesExportDocument>(std::move(*document));
    Q_EMIT changed();
    return true;
}

void SourcesTransferView::dropPending() {
    m_pending.reset();
    Q_EMIT changed();
}

void SourcesTransferView::importPending(const QString& mode, const QString& passphrase) {
    if (m_busy || !m_library || !m_pending) return;
    setBusy(true);
    LivenessToken alive = m_scope.token();
    m_scope.start(runImport(mode, passphrase), [this, alive](std::exception_ptr error) {
        ZelvLog::w(kTag, u"import failed"_s, errorText(error));
        if (!alive) return;
        // The exception type is only known by throwing it again. The last catch takes everything
        // else, so nothing escapes from the handler, and m_pending is kept after any failure.
        bool wrongPassphrase = false;
        try {
            std::rethrow_exception(error);
        } catch (const SourcesExportPassphraseException&) {
            wrongPassphrase = true;
        } catch (...) {
        }
        toast(wrongPassphrase ? u"wrongPassphrase"_s : u"sourcesImportFailed"_s);
        setBusy(false);
    });
}

QCoro::Task<> SourcesTransferView::runImport(QString mode, QString passphrase) {
    LivenessToken alive = m_scope.token();
    // The document stays pending, so that a wrong passphrase can be typed again.
    SourcesExportDocument document = *m_pending;
    // Count and encryption are read now because the document is moved into the import call below.
    const int count = int(document.sources().size());
    const bool encrypted = document.secretsMode() == SourcesSecretsMode::encrypted;
    // Any mode other than "replace" merges, and a passphrase typed for an unencrypted file is not
    // passed on.
    co_await m_library->sources().importSourcesDocument(
        std::move(document), mode == u"replace"_s ? SourcesImportMode::replace : SourcesImportMode::merge,
        encrypted ? std::optional<QString>(passphrase) : std::nullopt);
    if (!alive) co_return;
    // Reset before setBusy(false), whose changed() then reports the end of the transfer and the
    // cleared pendingEncrypted together.
    m_pending.reset();
    setBusy(false);
    toast(u"sourcesImported"_s, {count});
}

} // namespace zelv
