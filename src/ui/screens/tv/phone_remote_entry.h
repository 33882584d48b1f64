#pragma once

// The phone remote's entry as screens reach it from QML (the singleton PhoneRemote): whether
// to offer it, and open(), which shows the TV remote page over the whole window (the opener,
// a player or the live overlay among them, stays where it is under it). A screen that owns a
// search field passes a function that takes the texts a phone sends while the page is open.

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zelv {

class PhoneRemoteEntry : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PhoneRemote)
    QML_SINGLETON
    Q_PROPERTY(bool entryAvailable READ entryAvailable NOTIFY changed)
    // The remote page is shown.
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)

public:
    static PhoneRemoteEntry& instance();
    static PhoneRemoteEntry* create(QQmlEngine*, QJSEngine*);

    bool entryAvailable() const;
    bool isOpen() const { return m_open; }

    // onSearch: a function of one text, or undefined.
    Q_INVOKABLE void open(const QJSValue& onSearch = QJSValue());
    // Whether the page now open has a taker for searches.
    Q_INVOKABLE bool takesSearch() const;
    // The page hands a phone's search text on; nothing without a taker.
    Q_INVOKABLE void deliverSearch(const QString& text);
    // The page's server stopped: its taker goes.
    Q_INVOKABLE void pageClosed();
    // The page goes away.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();
    void closed();

private:
    PhoneRemoteEntry();
    QJSValue m_onSearch;
    bool m_open = false;
};

} // namespace zelv
