/*
 * Gives QML one object to bind to while the data stays in a SourcesListModel: the getters and row
 * operations pass straight to m_rows, and nothing is cached here. Because m_rows is used without a
 * null test, it has to be set before the first property read. The signals declared here are the
 * ones QML bindings watch, so a change inside the model reaches the screen only when it is passed
 * on through them.
 */
#pragma once

// The sources screen's view state: the list's rows (a SourcesListModel, which QML reads as a
// plain object model) and the row operations, passed to it.

#include "ui/models/sources_list_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class SourcesScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY countChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit SourcesScreenState(QObject* parent = nullptr);

    LibraryProvider* library() const { return m_rows->library(); }
    // Raises no signal itself; a binding on library refreshes only when libraryChanged is emitted.
    void setLibrary(LibraryProvider* library) { m_rows->setLibrary(library); }
    // The rows property is CONSTANT, so the pointer must stay the same for the life of this
    // object.
    QObject* rows() const { return m_rows; }
    SourcesListModel* model() const { return m_rows; }
    int count() const { return m_rows->count(); }
    // Shares countChanged with count, so a change of either number has to emit it.
    int visibleCount() const { return m_rows->visibleCount(); }
    QString error() const { return m_rows->error(); }

    Q_INVOKABLE QString idAt(int row) const { return m_rows->idAt(row); }
    Q_INVOKABLE void syncNow(int row) { m_rows->syncNow(row); }
    Q_INVOKABLE void setEnabled(int row, bool enabled) { m_rows->setEnabled(row, enabled); }
    Q_INVOKABLE void rename(int row, const QString& name) { m_rows->rename(row, name); }
    Q_INVOKABLE void remove(int row) { m_rows->remove(row); }
    Q_INVOKABLE void move(int from, int to) { m_rows->move(from, to); }
    Q_INVOKABLE void moveUp(int row) { m_rows->moveUp(row); }
    Q_INVOKABLE void moveDown(int row) { m_rows->moveDown(row); }
    Q_INVOKABLE void leaveScreen() { m_rows->leaveScreen(); }
    Q_INVOKABLE void pauseOpportunisticIdle() { m_rows->pauseOpportunisticIdle(); }

Q_SIGNALS:
    void libraryChanged();
    void countChanged();
    void errorChanged();

private:
    SourcesListModel* m_rows;
};

} // namespace zelv
