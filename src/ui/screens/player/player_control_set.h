#pragma once

// Which control set the full player lays over the video: the remote-control set on the
// television shell (the reduced one on Tizen and webOS, which play through the platform
// engine), else the desktop and touch controls.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zelv {

enum class PlayerControlSet { gesture, tvRemote, simpleTv };

PlayerControlSet playerControlSet();

class PlayerControlSets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static PlayerControlSets* create(QQmlEngine*, QJSEngine*) { return new PlayerControlSets(); }
    // "gesture", "tvRemote" or "simpleTv".
    Q_INVOKABLE QString choice() const;
};

} // namespace zelv
