#pragma once

// What the ad overlay shows over a playing ad: the badge with the time left, the skip control,
// "Learn more", the industry icons while they are due and the companion banner. The QML only
// lays these out; the rules live here so they can be checked without a window.

#include "foundation/async/task_scope.h"
#include "library/ads/vast_document.h"
#include "library/playback/playback_provider.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <chrono>
#include <optional>

namespace zelv {

namespace ad_overlay {

// A position text picks the first side (left, top) or the second (right, bottom); anything
// unreadable falls back to right and top, as the parser does.
bool firstSide(const QString& position, bool horizontal);
QSize iconBox(const VastIcon& icon);
QSize companionBox(const VastCompanion& companion);
// Whether the icon is due at the playhead: from its offset to offset + duration, both included.
bool iconDue(const VastIcon& icon, std::chrono::milliseconds position);
// The badge: "Ad · 12s", the whole seconds left with the fraction dropped; the label alone when
// the ad's length is unknown.
QString badgeText(std::optional<std::chrono::milliseconds> remaining);
// The countdown to the skip offset, in whole seconds rounded up.
QString skipLabel(bool canSkip, std::chrono::milliseconds skipOffset, std::chrono::milliseconds position);

} // namespace ad_overlay

class AdOverlayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(bool hasSkipControl READ hasSkipControl NOTIFY changed)
    Q_PROPERTY(bool canSkip READ canSkip NOTIFY changed)
    Q_PROPERTY(QString skipLabel READ skipLabel NOTIFY changed)
    Q_PROPERTY(bool hasClickThrough READ hasClickThrough NOTIFY changed)
    Q_PROPERTY(QString learnMoreLabel READ learnMoreLabel NOTIFY changed)
    // Each due icon as {index, url, width, height, left, top}.
    Q_PROPERTY(QVariantList icons READ icons NOTIFY changed)
    Q_PROPERTY(bool hasCompanion READ hasCompanion NOTIFY changed)
    Q_PROPERTY(QString companionUrl READ companionUrl NOTIFY changed)
    Q_PROPERTY(QSize companionSize READ companionSize NOTIFY changed)

public:
    explicit AdOverlayModel(QObject* parent = nullptr);
    ~AdOverlayModel() override;

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);

    bool active() const { return m_ad.has_value(); }
    QString badgeText() const { return m_badge; }
    bool hasSkipControl() const { return m_ad && m_ad->skipOffset.has_value(); }
    bool canSkip() const { return m_canSkip; }
    QString skipLabel() const { return m_skipLabel; }
    bool hasClickThrough() const;
    QString learnMoreLabel() const;
    QVariantList icons() const { return m_icons; }
    bool hasCompanion() const { return m_companion.has_value(); }
    QString companionUrl() const;
    QSize companionSize() const;

    Q_INVOKABLE void skip();
    Q_INVOKABLE void learnMore();
    Q_INVOKABLE void openIcon(int index);
    Q_INVOKABLE void openCompanion();

    // Reads the playback state again; called on every notification of it.
    void refresh();

Q_SIGNALS:
    void playbackChanged();
    void changed();

private:
    QPointer<PlaybackProvider> m_playback;
    QList<QMetaObject::Connection> m_connections;
    std::optional<VastLinearAd> m_ad;
    std::optional<VastCompanion> m_companion;
    QString m_badge;
    QString m_skipLabel;
    bool m_canSkip = false;
    QVariantList m_icons;
    TaskScope m_scope;
};

} // namespace zelv
