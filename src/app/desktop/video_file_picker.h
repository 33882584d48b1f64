#pragma once

// The program's file picker: the library's request opens the window's file dialog (QtQuick
// Dialogs' FileDialog, several video files) and waits for its answer. One pick at a time; a
// window without the dialog answers "cancelled".

#include "foundation/async/promise.h"
#include "library/history/file_picker_port.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace zelv {

class VideoFilePicker final : public QObject, public FilePickerPort {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Set by the window's dialog while it is there.
    Q_PROPERTY(bool hosted READ hosted WRITE setHosted NOTIFY hostedChanged)
    // The name filters of the dialog ("Video files (*.mp4 …)").
    Q_PROPERTY(QStringList nameFilters READ nameFilters NOTIFY pickRequested)
    // One file (an export to import) rather than several videos.
    Q_PROPERTY(bool singleFile READ singleFile NOTIFY pickRequested)

public:
    static VideoFilePicker& instance();
    static VideoFilePicker* create(QQmlEngine*, QJSEngine*);

    QCoro::Task<std::optional<QStringList>> pickVideoFiles() override;
    QCoro::Task<std::optional<QString>> pickFile(QStringList extensions) override;
    // The dialog's answer: the chosen files (only local files are kept), or cancelled.
    Q_INVOKABLE void picked(const QList<QUrl>& files);
    Q_INVOKABLE void cancelled();

    bool hosted() const { return m_hosted; }
    void setHosted(bool on);
    QStringList nameFilters() const;
    bool singleFile() const { return !m_extensions.isEmpty(); }

Q_SIGNALS:
    void pickRequested();
    void hostedChanged();

private:
    VideoFilePicker() = default;
    void finish(std::optional<QStringList> paths);

    std::optional<Promise<std::optional<QStringList>>> m_answer;
    bool m_hosted = false;
    QStringList m_extensions; // of the running single-file pick
};

} // namespace zelv
