/*
 * Turns a profile id and avatar token into the URL of a round photo. The setters and the source's
 * changed signal all lead to refresh(), which starts a load only when its inputs differ from the
 * last ones. The load puts the cropped picture into a map shared by all loaders, then publishes a
 * URL holding its key, by which photoFor() finds it.
 */
#include "ui/widgets/avatar_loader.h"

#include "ui/widgets/avatar_source.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace zelv {

namespace {
QHash<QString, QImage>& photos() {
    static QHash<QString, QImage> map;
    return map;
}

QImage roundCrop(const QImage& source) {
    const int side = std::min(source.width(), source.height());
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    p.setClipPath(circle);
    // Centres the source on the square: 300x200 gives a side of 200 and a shift of -50 across, 0
    // down.
    p.drawImage(QPoint(-(source.width() - side) / 2, -(source.height() - side) / 2), source);
    return out;
}
} // namespace

AvatarLoader::AvatarLoader(QObject* parent) : QObject(parent) {
    // The source is looked up once here, so it must be set before the loader is made for its
    // changes to arrive.
    if (AvatarSource* source = AvatarSource::current())
        connect(source, &AvatarSource::changed, this, &AvatarLoader::refresh);
}

void AvatarLoader::setProfileId(const QString& id) {
    if (m_profileId == id) return;
    m_profileId = id;
    Q_EMIT inputsChanged();
    refresh();
}

void AvatarLoader::setAvatarToken(const QString& token) {
    if (m_token == token) return;
    m_token = token;
    Q_EMIT inputsChanged();
    refresh();
}

QImage AvatarLoader::photoFor(const QString& key) {
    return photos().value(key);
}

void AvatarLoader::refresh() {
    AvatarSource* source = AvatarSource::current();
    const int revision = source ? source->revision(m_profileId) : 0;
    if (m_started && m_loadedId == m_profileId && m_loadedToken == m_token && m_loadedRevision == revision)
        return;
    m_started = true;
    m_loadedId = m_profileId;
    m_loadedToken = m_token;
    m_loadedRevision = revision;
    // Raised before the early return below, so a load still running for the former profile is
    // discarded even when no new one starts.
    ++m_serial;
    // Only an empty token clears the photo here; otherwise the former one stays up while a load
    // runs.
    if (!m_photoUrl.isEmpty() && m_token.isEmpty()) {
        m_photoUrl.clear();
        Q_EMIT photoChanged();
    }
    if (!source || m_profileId.isEmpty()) return;
    ++m_loads;
    load(m_profileId, m_token, revision, m_serial);
}

QCoro::Task<> AvatarLoader::load(QString profileId, QString token, int revision, int serial) {
    QPointer<AvatarLoader> self(this);
    QPointer<AvatarSource> source(AvatarSource::current());
    if (!source) co_return;
    const std::optional<QByteArray> bytes = co_await source->load(profileId);
    if (!self || serial != m_serial) co_return; // gone, or a newer load started
    QString url;
    if (bytes && !bytes->isEmpty()) {
        const QImage image = QImage::fromData(*bytes);
        if (!image.isNull()) {
            // Revision and token are part of the key so that a new photo gets a new URL; QML
            // caches images by URL and would go on showing the old one.
            const QString key = profileId + u'/' + QString::number(revision) + u'/' + token;
            photos().insert(key, roundCrop(image));
            url = QStringLiteral("image://zelvavatar/") + key;
        }
    }
    // Missing or undecodable bytes leave url empty, which takes down the former photo.
    if (url != m_photoUrl) {
        m_photoUrl = url;
        Q_EMIT photoChanged();
    }
}

} // namespace zelv
