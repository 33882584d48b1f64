#pragma once

// The profiles page's sources transfer: the export written to the chosen file (atomically and
// private, whatever the file held) and the import read from one, merged into or replacing the
// profile's sources. Snack bars say how each ended; a wrong passphrase or a file that is not an
// export changes nothing.

#include "foundation/async/task_scope.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <memory>

namespace zelv {

class LibraryProvider;
class SourcesExportDocument;

class SourcesTransferView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    Q_PROPERTY(int sourceCount READ sourceCount NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The file read for import holds encrypted secrets (its import asks for the passphrase).
    Q_PROPERTY(bool pendingEncrypted READ pendingEncrypted NOTIFY changed)

public:
    explicit SourcesTransferView(QObject* parent = nullptr);
    ~SourcesTransferView() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    int sourceCount() const;
    bool busy() const { return m_busy; }
    bool pendingEncrypted() const;

    // mode: "omitted", "encrypted" or "plaintext".
    Q_INVOKABLE void exportTo(const QUrl& file, const QString& mode, const QString& passphrase);
    // True when the file is a sources export, kept for importPending; otherwise a snack bar.
    Q_INVOKABLE bool readImport(const QUrl& file);
    // mode: "merge" or "replace"; the passphrase only for an encrypted file.
    Q_INVOKABLE void importPending(const QString& mode, const QString& passphrase);
    Q_INVOKABLE void dropPending();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runExport(QString path, QString mode, QString passphrase);
    QCoro::Task<> runImport(QString mode, QString passphrase);
    void setBusy(bool busy);

    QPointer<LibraryProvider> m_library;
    QMetaObject::Connection m_libraryConnection;
    std::unique_ptr<SourcesExportDocument> m_pending;
    bool m_busy = false;
    TaskScope m_scope;
};

} // namespace zelv
