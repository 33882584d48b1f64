#pragma once

// Which edition of a film a download fetches: a title with several versions asks, in the one
// sheet the root window hosts, wherever its download starts (the title page, library rows,
// history, the actions menu, the player). Episodes, series, live channels and catch-up clips
// are fetched as they are.

#include "foundation/async/promise.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace zelv {

class LibraryProvider;

class DownloadEditionPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The open question: its number (a stale answer is ignored), heading and rows
    // ({title, checked}), in the family's order.
    Q_PROPERTY(int ask READ ask NOTIFY requested)
    Q_PROPERTY(QString heading READ heading NOTIFY requested)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY requested)

public:
    static DownloadEditionPicker& instance();
    static DownloadEditionPicker* create(QQmlEngine*, QJSEngine*);

    // The edition to fetch; none when the sheet is dismissed or a newer question replaced it.
    QCoro::Task<std::optional<MediaItem>> pick(QPointer<LibraryProvider> library, MediaItem item);

    int ask() const { return m_ask; }
    QString heading() const { return m_heading; }
    QVariantList rows() const { return m_rows; }
    bool isOpen() const;
    // The row chosen for question `ask`; -1 dismisses.
    Q_INVOKABLE void choose(int ask, int row);

Q_SIGNALS:
    // A question to show; the host closes any sheet of an older one.
    void requested();

private:
    DownloadEditionPicker() = default;

    int m_ask = 0;
    QString m_heading;
    QVariantList m_rows;
    std::optional<Promise<int>> m_answer;
};

} // namespace zelv
