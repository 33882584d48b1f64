#pragma once

// The quality sheet of a live channel, opened from its actions menu: the copies of the
// channel's family in the library's order, the one that plays now marked, and the "Remember
// for this channel" switch. A pick with the switch on becomes the family's saved choice, else
// this run's only. A channel of one copy opens nothing and says there is no other quality.

#include "foundation/async/task_scope.h"
#include "models/media_item.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace zelv {

class LibraryProvider;

class LiveQualityPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per window, from MediaItemMenus")
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // [{title, detail, current, catchup}], in the library's order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY changed)

public:
    explicit LiveQualityPicker(QObject* parent = nullptr);
    ~LiveQualityPicker() override;

    // Reads the channel's copies, then opens the sheet (or says there is nothing to choose).
    void show(LibraryProvider* library, MediaItem channel);
    bool isOpen() const { return m_open; }
    QString title() const { return m_title; }
    QVariantList rows() const;
    bool remember() const { return m_remember; }
    void setRemember(bool remember);
    const QList<MediaItem>& variants() const { return m_variants; }

    Q_INVOKABLE void pick(int row);
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    // The pick is stored (tests wait for it).
    void picked();

private:
    QCoro::Task<> load(QPointer<LibraryProvider> library, MediaItem channel, int request);
    QCoro::Task<> store(QPointer<LibraryProvider> library, MediaItem variant, bool remember);

    QPointer<LibraryProvider> m_library;
    bool m_open = false;
    bool m_remember = false;
    QString m_title;
    QString m_currentId;
    QList<MediaItem> m_variants;
    QStringList m_details;
    int m_request = 0;
    TaskScope m_scope;
};

} // namespace zelv
