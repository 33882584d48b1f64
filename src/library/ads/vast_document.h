#pragma once

// What an ad server's answer says, as records: the playable linear ads of a VAST answer, the
// wrapper chain's tracking folded into them, and the breaks of a VMAP answer. Every URL list
// holds only usable http(s) addresses; times are kept to the millisecond.

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace zelv {

using VastDuration = std::chrono::milliseconds;

// Event name (trimmed, lower case) → URLs, events in order of first appearance.
using VastTrackingMap = QList<std::pair<QString, QStringList>>;

// The URLs under one event; none for an event the map lacks.
QStringList vastTrackingUrls(const VastTrackingMap& map, const QString& event);
void appendVastTracking(VastTrackingMap& map, const QString& event, const QStringList& urls);

struct VastProgressCue {
    QStringList urls;
    std::optional<VastDuration> offset;
    std::optional<double> percent;
    bool operator==(const VastProgressCue&) const = default;
};

struct VastVerification {
    QStringList notExecutedUrls;
    bool operator==(const VastVerification&) const = default;
};

struct VastCaption {
    QString url;
    std::optional<QString> language;
    bool operator==(const VastCaption&) const = default;
};

struct VastCompanion {
    std::optional<QString> resourceUrl;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<QString> clickThrough;
    QStringList clickTracking;
    QStringList creativeViewTracking;
    QString required = QStringLiteral("none");
    bool operator==(const VastCompanion&) const = default;
};

struct VastIcon {
    QString resourceUrl;
    std::optional<QString> program;
    std::optional<int> width;
    std::optional<int> height;
    QString xPosition = QStringLiteral("right");
    QString yPosition = QStringLiteral("top");
    std::optional<VastDuration> offset;
    std::optional<VastDuration> duration;
    std::optional<QString> clickThrough;
    QStringList clickTracking;
    QStringList viewTracking;
    bool operator==(const VastIcon&) const = default;
};

struct VastWrapperHints {
    bool followAdditionalWrappers = true;
    bool allowMultipleAds = true;
    QStringList blockedCategories;
    std::optional<QString> clickThrough;
    bool operator==(const VastWrapperHints&) const = default;
};

// What a wrapper chain hands down to the ads below it.
struct VastWrapperChain {
    QStringList blockedCategories;
    std::optional<QString> clickThrough;
    QStringList clickTracking;
    QList<VastCompanion> companions;
    QStringList errorUrls;
    QList<VastIcon> icons;
    QStringList impressions;
    QStringList notViewable;
    QList<VastProgressCue> progressCues;
    VastTrackingMap tracking;
    QList<VastVerification> verifications;
    QStringList viewUndetermined;
    QStringList viewable;
};

struct VastLinearAd {
    QString mediaUrl;
    QString mediaMime = QStringLiteral("video/mp4");
    std::optional<VastDuration> duration;
    std::optional<VastDuration> skipOffset;
    std::optional<QString> clickThrough;
    QStringList impressions;
    QStringList clickTracking;
    QStringList errorUrls;
    VastTrackingMap tracking;
    QList<VastProgressCue> progressCues;
    QStringList viewable;
    QStringList notViewable;
    QStringList viewUndetermined;
    QList<VastIcon> icons;
    QList<VastCompanion> companions;
    QList<VastCaption> captions;
    QList<VastVerification> verifications;
    QStringList categories;
    bool blockedByWrapper = false;
    bool requiredCompanionUnavailable = false;
    QString universalAdId;

    // A copy with the wrapper chain's data folded in: its lists first, the ad's own after.
    VastLinearAd mergeWrapper(const VastWrapperChain& chain) const;
    bool operator==(const VastLinearAd&) const = default;
};

enum class VastBreakKind { start, linear, end };

struct VastBreakOffset {
    VastBreakKind kind = VastBreakKind::start;
    std::optional<VastDuration> time;
    std::optional<double> percent;
    bool operator==(const VastBreakOffset&) const = default;
};

struct VastAdBreak {
    VastBreakOffset offset;
    QStringList tagUrls;
    QList<VastLinearAd> ads;
};

struct VastDocument {
    QList<VastLinearAd> linearAds;
    QStringList wrapperTagUrls;
    QList<VastAdBreak> adBreaks;
    QStringList impressions;
    QStringList clickTracking;
    QStringList errorUrls;
    VastTrackingMap tracking;
    QList<VastProgressCue> progressCues;
    QStringList viewable;
    QStringList notViewable;
    QStringList viewUndetermined;
    QList<VastIcon> icons;
    QList<VastCompanion> companions;
    QList<VastVerification> verifications;
    VastWrapperHints hints;
    bool noAds = false;
    bool parseFailed = false;
    bool hadUnplayableLinear = false;
    bool hadInteractiveLinear = false;
};

struct VastTimedBreak {
    VastBreakOffset offset;
    QList<VastLinearAd> ads;
    // The break's ad tags not fetched yet: they are read once the content plays.
    QStringList tagUrls{};
};

struct VastSchedule {
    QList<VastLinearAd> preroll;
    QList<VastTimedBreak> midrolls;
    QList<VastLinearAd> postroll;
    QStringList postrollTagUrls{};
    // The schedule's document with the wrappers above it, whose error and tracking addresses
    // the later tags' ads inherit; set while tags wait.
    std::shared_ptr<const VastDocument> laterTagsParent{};

    bool isEmpty() const {
        return preroll.isEmpty() && midrolls.isEmpty() && postroll.isEmpty() && postrollTagUrls.isEmpty();
    }
    bool hasLaterTags() const;
};

// Empty first → second; empty second → first; else first's events, then second's URLs appended
// per event (new events at the end).
VastTrackingMap mergeVastTracking(const VastTrackingMap& first, const VastTrackingMap& second);
// primary, then each icon of secondary whose program no icon of primary has (any case).
QList<VastIcon> mergeVastIcons(const QList<VastIcon>& primary, const QList<VastIcon>& secondary);

} // namespace zelv
