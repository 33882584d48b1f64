#pragma once

// The application's router as screens of the interface module reach it from QML (the router
// itself lives in the application, above this module): it forwards to RouterPort::current().

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

class QQmlEngine;
class QJSEngine;

namespace zelv {

class AppRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static AppRouter* create(QQmlEngine*, QJSEngine*);

    // Nothing happens while no router is set.
    Q_INVOKABLE void push(const QString& location, const QVariant& extra = {});
    Q_INVOKABLE void go(const QString& location);
    Q_INVOKABLE void back();

private:
    AppRouter() = default;
};

} // namespace zelv
