#pragma once

// The photo behind a profile avatar: loads the bytes through AvatarSource when the profile id,
// its avatar token or its revision differs from the last load, and publishes the decoded,
// round-cropped photo as an image URL. Other changes of the profiles state start nothing.

#include <QImage>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace zelv {

class AvatarLoader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY inputsChanged)
    Q_PROPERTY(QString avatarToken READ avatarToken WRITE setAvatarToken NOTIFY inputsChanged)
    // Empty while there is no photo to show (no token, loading, missing or empty file).
    Q_PROPERTY(QString photoUrl READ photoUrl NOTIFY photoChanged)
    Q_PROPERTY(int loads READ loads NOTIFY photoChanged)

public:
    explicit AvatarLoader(QObject* parent = nullptr);

    QString profileId() const { return m_profileId; }
    void setProfileId(const QString& id);
    QString avatarToken() const { return m_token; }
    void setAvatarToken(const QString& token);
    QString photoUrl() const { return m_photoUrl; }
    // Loads started, for tests.
    int loads() const { return m_loads; }

    // The decoded photo of a key in photoUrl.
    static QImage photoFor(const QString& key);

Q_SIGNALS:
    void inputsChanged();
    void photoChanged();

private:
    void refresh();
    QCoro::Task<> load(QString profileId, QString token, int revision, int serial);

    QString m_profileId;
    QString m_token;
    QString m_photoUrl;
    bool m_started = false;
    QString m_loadedId;
    QString m_loadedToken;
    int m_loadedRevision = -1;
    int m_serial = 0;
    int m_loads = 0;
};

} // namespace zelv
