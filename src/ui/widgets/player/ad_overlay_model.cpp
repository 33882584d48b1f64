/*
 * Turns the ad state of a playback session into values the overlay can show directly. Session,
 * position and ads notifications all run refresh(), which copies the current ad into members and
 * builds the texts and the icon list from it, so the state getters read one snapshot. The actions
 * check that snapshot before they call the session's VAST object. The ad_overlay functions hold
 * the placement, size and timing rules.
 */
#include "ui/widgets/player/ad_overlay_model.h"

#include "l10n/app_localizations.h"
#include "library/ads/playback_vast.h"
#include "library/playback/playback_provider.h"
#include "ui/widgets/ui_localization.h"

#include <QVariantMap>

#include <algorithm>

namespace zelv {

using std::chrono::milliseconds;
using namespace Qt::StringLiterals;

namespace ad_overlay {

// Keywords are tried first, then a number, where below 50 means the first side: "49" gives true,
// "50" false. A keyword of the other axis, such as "top" for horizontal, matches nothing and gets
// the default.
bool firstSide(const QString& position, bool horizontal) {
    const QString text = position.trimmed().toLower();
    if (text == (horizontal ? u"left"_s : u"top"_s)) return true;
    if (text == (horizontal ? u"right"_s : u"bottom"_s)) return false;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok) return value < 50;
    return !horizontal; // right, top
}

// A missing side counts as 40. Each side is clamped on its own, so 200 x 10 becomes 80 x 16 and
// the aspect ratio is not kept.
QSize iconBox(const VastIcon& icon) {
    return {std::clamp(icon.width.value_or(40), 16, 80), std::clamp(icon.height.value_or(40), 16, 80)};
}

QSize companionBox(const VastCompanion& companion) {
    return {std::clamp(companion.width.value_or(300), 80, 400),
            std::clamp(companion.height.value_or(60), 32, 120)};
}

bool iconDue(const VastIcon& icon, milliseconds position) {
    const milliseconds from = icon.offset ? *icon.offset : milliseconds(0);
    if (position < from) return false;
    return !icon.duration || position <= from + *icon.duration;
}

QString badgeText(std::optional<milliseconds> remaining) {
    const QString label = uiLocalization().catalogue().adLabel();
    if (!remaining) return label;
    return label + u" · "_s + QString::number(remaining->count() / 1000) + u's';
}

QString skipLabel(bool canSkip, milliseconds skipOffset, milliseconds position) {
    const AppLocalizations& texts = uiLocalization().catalogue();
    if (canSkip) return texts.skipAd();
    // Adding 999 before dividing rounds up: offset 5000 and position 1200 leave 3800 ms, shown as
    // 4. The floor of 1 keeps the countdown from reading 0 while skipping is not allowed yet.
    const int64_t left = std::max<int64_t>(1, ((skipOffset - position).count() + 999) / 1000);
    return texts.skipAdInSeconds(left);
}

} // namespace ad_overlay

AdOverlayModel::AdOverlayModel(QObject* parent) : QObject(parent) {}

AdOverlayModel::~AdOverlayModel() {
    m_scope.dispose();
}

void AdOverlayModel::setPlayback(PlaybackProvider* playback) {
    if (m_playback == playback) return;
    // The old session's connections go first, so it can't trigger refresh() after the switch.
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_playback = playback;
    if (playback) {
        for (auto signal : {&PlaybackProvider::sessionChanged, &PlaybackProvider::positionChanged,
                            &PlaybackProvider::adsChanged})
            m_connections << connect(playback, signal, this, &AdOverlayModel::refresh);
    }
    Q_EMIT playbackChanged();
    refresh();
}

void AdOverlayModel::refresh() {
    const bool wasActive = m_ad.has_value();
    const PlaybackVast* vast = m_playback ? &m_playback->vast() : nullptr;
    if (!vast || !vast->currentAd()) {
        m_ad.reset();
        m_companion.reset();
        m_icons.clear();
        m_badge.clear();
        m_skipLabel.clear();
        m_canSkip = false;
        // Signals only the step from ad to no ad, so position updates outside ads don't make the
        // bindings read everything again.
        if (wasActive) Q_EMIT changed();
        return;
    }
    m_ad = vast->currentAd();
    // The receiver's playhead while casting is the session's own position getter.
    const milliseconds position = m_playback->position();
    m_canSkip = vast->canSkipAd();
    m_badge = ad_overlay::badgeText(vast->adRemaining());
    m_skipLabel =
        m_ad->skipOffset ? ad_overlay::skipLabel(m_canSkip, *m_ad->skipOffset, position) : QString();
    m_companion = vast->adCompanion();
    m_icons.clear();
    for (int i = 0; i < m_ad->icons.size(); ++i) {
        const VastIcon& icon = m_ad->icons.at(i);
        if (icon.resourceUrl.isEmpty() || !ad_overlay::iconDue(icon, position)) continue;
        const QSize box = ad_overlay::iconBox(icon);
        // The index is the place in the ad's full icon list, not in this filtered one, because
        // openIcon() looks it up there. With icon 0 not due, the first entry can carry index 1.
        m_icons.append(QVariantMap{{u"index"_s, i},
                                   {u"url"_s, icon.resourceUrl.toString()},
                                   {u"width"_s, box.width()},
                                   {u"height"_s, box.height()},
                                   {u"left"_s, ad_overlay::firstSide(icon.xPosition, true)},
                                   {u"top"_s, ad_overlay::firstSide(icon.yPosition, false)}});
    }
    Q_EMIT changed();
}

bool AdOverlayModel::hasClickThrough() const {
    return m_ad && m_ad->clickThrough && !m_ad->clickThrough->isEmpty();
}

QString AdOverlayModel::learnMoreLabel() const {
    return uiLocalization().catalogue().learnMore();
}

QString AdOverlayModel::companionUrl() const {
    return m_companion && m_companion->resourceUrl ? m_companion->resourceUrl->toString() : QString();
}

QSize AdOverlayModel::companionSize() const {
    return m_companion ? ad_overlay::companionBox(*m_companion) : QSize();
}

void AdOverlayModel::skip() {
    if (!m_playback || !m_canSkip) return;
    m_scope.start(m_playback->vast().skipAd());
}

void AdOverlayModel::learnMore() {
    if (m_playback && hasClickThrough()) m_playback->vast().openAdClickThrough();
}

void AdOverlayModel::openIcon(int index) {
    if (!m_playback || !m_ad || index < 0 || index >= m_ad->icons.size()) return;
    m_playback->vast().openAdIcon(m_ad->icons.at(index));
}

void AdOverlayModel::openCompanion() {
    if (m_playback && m_companion) m_playback->vast().openAdCompanion(*m_companion);
}

} // namespace zelv
