#pragma once

// What the avatars use of the profiles state: a revision per profile that grows each time its
// photo is stored or removed, and the photo bytes from the avatar store.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace zelv {

class AvatarSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // 0 when the photo never changed.
    virtual int revision(const QString& profileId) const = 0;
    // The photo's bytes, or none when there is no readable file; never fails.
    virtual QCoro::Task<std::optional<QByteArray>> load(QString profileId) = 0;

    // The source the avatars read (none: every avatar shows its initial).
    static AvatarSource* current();
    static void setCurrent(AvatarSource* source);

Q_SIGNALS:
    // The profiles state notified (a photo stored or removed, the active profile changed).
    void changed();
};

} // namespace zelv
