/*
 * Holds the joining rules for what a wrapper chain and an ad both bring. Tracking URLs are added
 * up with the chain's first, while for the click-through, icons and companions the ad's own come
 * first or win. mergeWrapper applies these rules to one ad through the list helpers above it.
 */
#include "library/ads/vast_document.h"

namespace zelv {

// The size counts UTF-8 bytes, not characters.
VastText::VastText(const QString& text) : m_bytes(text.toUtf8()) {
    m_size = quint32(m_bytes.size());
}

VastTexts::VastTexts(const QStringList& list) {
    reserve(list.size());
    for (const QString& text : list)
        append(VastText(text));
}

QStringList VastTexts::toStringList() const {
    QStringList out;
    out.reserve(size());
    for (const VastText& text : *this)
        out.append(text.toString());
    return out;
}

// Event names match exactly, case included, and the first entry found is the answer. That relies
// on one entry per event, which appendVastTracking keeps by extending an existing one.
VastTexts vastTrackingUrls(const VastTrackingMap& map, const QString& event) {
    for (const auto& [name, urls] : map)
        if (name == event) return urls;
    return {};
}

void appendVastTracking(VastTrackingMap& map, const QString& event, const VastTexts& urls) {
    for (auto& [name, list] : map) {
        if (name == event) {
            list += urls;
            return;
        }
    }
    map.append({event, urls});
}

// Shared events keep the first map's URLs in front: start with a, joined with start with b, gives
// start with a, b. Events only in the second map go to the end.
VastTrackingMap mergeVastTracking(const VastTrackingMap& first, const VastTrackingMap& second) {
    if (first.isEmpty()) return second;
    if (second.isEmpty()) return first;
    VastTrackingMap out = first;
    for (const auto& [event, urls] : second)
        appendVastTracking(out, event, urls);
    return out;
}

QList<VastIcon> mergeVastIcons(const QList<VastIcon>& primary, const QList<VastIcon>& secondary) {
    if (secondary.isEmpty()) return primary;
    if (primary.isEmpty()) return secondary;
    QList<VastIcon> out = primary;
    for (const VastIcon& icon : secondary) {
        // An icon without a program cannot be matched, so it is always kept.
        const bool unnamed = !icon.program || icon.program->isEmpty();
        bool taken = false;
        if (!unnamed) {
            const QString program = icon.program->toLower();
            // Compared with the primary icons only, so two secondary icons of the same program
            // both stay.
            for (const VastIcon& p : primary)
                if (p.program && p.program->toLower() == program) taken = true;
        }
        if (unnamed || !taken) out.append(icon);
    }
    return out;
}

VastLinearAd VastLinearAd::mergeWrapper(const VastWrapperChain& chain) const {
    // The copy is changed while the bare names below still read this ad's own lists.
    VastLinearAd ad = *this;
    if (!ad.clickThrough) ad.clickThrough = chain.clickThrough;
    ad.impressions = chain.impressions + impressions;
    ad.clickTracking = chain.clickTracking + clickTracking;
    ad.errorUrls = chain.errorUrls + errorUrls;
    ad.progressCues = chain.progressCues + progressCues;
    ad.viewable = chain.viewable + viewable;
    ad.notViewable = chain.notViewable + notViewable;
    ad.viewUndetermined = chain.viewUndetermined + viewUndetermined;
    ad.verifications = chain.verifications + verifications;
    ad.tracking = mergeVastTracking(chain.tracking, tracking);
    ad.icons = mergeVastIcons(icons, chain.icons);
    ad.companions = companions + chain.companions;
    // One shared category is enough to block, ignoring case and outer spaces; a block already set
    // is never lifted.
    if (!ad.blockedByWrapper) {
        for (const QString& category : categories) {
            const QString mine = category.trimmed().toLower();
            for (const QString& blocked : chain.blockedCategories)
                if (blocked.trimmed().toLower() == mine) ad.blockedByWrapper = true;
        }
    }
    return ad;
}

// Start breaks need no check, as their tags are resolved before the schedule is handed out.
bool VastSchedule::hasLaterTags() const {
    if (!postrollTagUrls.isEmpty()) return true;
    for (const VastTimedBreak& b : midrolls)
        if (!b.tagUrls.isEmpty()) return true;
    return false;
}

} // namespace zelv
