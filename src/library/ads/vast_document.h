#pragma once

// What an ad server's answer says, as records: the playable linear ads of a VAST answer, the
// wrapper chain's tracking folded into them, and the breaks of a VMAP answer. Every URL list
// holds only usable http(s) addresses; times are kept to the millisecond.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace zelv {

using VastDuration = std::chrono::milliseconds;

// An address of an answer, kept as UTF-8 and read into a QString only when asked: an answer holds
// hundreds and most are never pinged. The reader's texts share the answer's bytes (so one kept
// address keeps the answer's bytes alive); any other text holds its own.
class VastText {
public:
    VastText() = default;
    VastText(const QString& text); // NOLINT: a string is a text
    // size bytes at at of an answer's bytes, shared.
    VastText(const QByteArray& bytes, qsizetype at, qsizetype size)
        : m_bytes(bytes), m_at(quint32(at)), m_size(quint32(size)) {}

    QString toString() const { return QString::fromUtf8(m_bytes.constData() + m_at, qsizetype(m_size)); }
    operator QString() const { return toString(); } // NOLINT: read where a string is wanted
    std::string_view utf8() const { return {m_bytes.constData() + m_at, m_size}; }
    bool isEmpty() const { return m_size == 0; }

    friend bool operator==(const VastText& a, const VastText& b) { return a.utf8() == b.utf8(); }
    friend bool operator==(const VastText& a, const QString& b) { return a.toString() == b; }
    friend bool operator==(const VastText& a, QStringView b) { return a.toString() == b; }

private:
    QByteArray m_bytes;
    quint32 m_at = 0;
    quint32 m_size = 0;
};

// Addresses in order; read into a QStringList where one is wanted. The first sits in the list
// itself, as most lists of an answer hold one.
class VastTexts {
public:
    VastTexts() = default;
    VastTexts(const QStringList& list); // NOLINT: a string list is a text list
    VastTexts(std::initializer_list<VastText> list) {
        for (const VastText& text : list)
            append(text);
    }

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = VastText;
        using difference_type = qsizetype;
        using pointer = const VastText*;
        using reference = const VastText&;
        Iterator() = default;
        Iterator(const VastTexts* list, qsizetype i) : m_list(list), m_i(i) {}
        const VastText& operator*() const { return m_list->at(m_i); }
        const VastText* operator->() const { return &m_list->at(m_i); }
        Iterator& operator++() {
            ++m_i;
            return *this;
        }
        Iterator operator++(int) {
            Iterator was = *this;
            ++m_i;
            return was;
        }
        bool operator==(const Iterator& o) const { return m_i == o.m_i; }

    private:
        const VastTexts* m_list = nullptr;
        qsizetype m_i = 0;
    };
    using iterator = Iterator;
    using const_iterator = Iterator;
    using value_type = VastText;

    qsizetype size() const { return m_hasFirst ? 1 + m_more.size() : 0; }
    bool isEmpty() const { return !m_hasFirst; }
    const VastText& at(qsizetype i) const { return i == 0 ? m_first : m_more.at(i - 1); }
    const VastText& operator[](qsizetype i) const { return at(i); }
    const VastText& first() const { return m_first; }
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }
    void reserve(qsizetype n) {
        if (n > 1) m_more.reserve(n - 1);
    }
    void append(VastText text) {
        if (!m_hasFirst) {
            m_first = std::move(text);
            m_hasFirst = true;
        } else {
            m_more.append(std::move(text));
        }
    }
    void clear() {
        m_first = {};
        m_more.clear();
        m_hasFirst = false;
    }
    VastTexts& operator+=(const VastTexts& more) {
        for (const VastText& text : more)
            append(text);
        return *this;
    }
    friend VastTexts operator+(const VastTexts& a, const VastTexts& b) {
        VastTexts out = a;
        out += b;
        return out;
    }

    QStringList toStringList() const;
    operator QStringList() const { return toStringList(); } // NOLINT: read where a list is wanted

    friend bool operator==(const VastTexts& a, const VastTexts& b) {
        return a.m_hasFirst == b.m_hasFirst && a.m_first == b.m_first && a.m_more == b.m_more;
    }
    friend bool operator==(const VastTexts& a, const QStringList& b) { return a.toStringList() == b; }

private:
    VastText m_first;
    QList<VastText> m_more;
    bool m_hasFirst = false;
};

// Event name (trimmed, lower case) → URLs, events in order of first appearance.
using VastTrackingMap = QList<std::pair<QString, VastTexts>>;

// The URLs under one event; none for an event the map lacks.
VastTexts vastTrackingUrls(const VastTrackingMap& map, const QString& event);
void appendVastTracking(VastTrackingMap& map, const QString& event, const VastTexts& urls);

struct VastProgressCue {
    VastTexts urls;
    std::optional<VastDuration> offset;
    std::optional<double> percent;
    bool operator==(const VastProgressCue&) const = default;
};

struct VastVerification {
    VastTexts notExecutedUrls;
    bool operator==(const VastVerification&) const = default;
};

struct VastCaption {
    VastText url;
    std::optional<QString> language;
    bool operator==(const VastCaption&) const = default;
};

struct VastCompanion {
    std::optional<VastText> resourceUrl;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<VastText> clickThrough;
    VastTexts clickTracking;
    VastTexts creativeViewTracking;
    QString required = QStringLiteral("none");
    bool operator==(const VastCompanion&) const = default;
};

struct VastIcon {
    VastText resourceUrl;
    std::optional<QString> program;
    std::optional<int> width;
    std::optional<int> height;
    QString xPosition = QStringLiteral("right");
    QString yPosition = QStringLiteral("top");
    std::optional<VastDuration> offset;
    std::optional<VastDuration> duration;
    std::optional<VastText> clickThrough;
    VastTexts clickTracking;
    VastTexts viewTracking;
    bool operator==(const VastIcon&) const = default;
};

struct VastWrapperHints {
    bool followAdditionalWrappers = true;
    bool allowMultipleAds = true;
    QStringList blockedCategories;
    std::optional<VastText> clickThrough;
    bool operator==(const VastWrapperHints&) const = default;
};

// What a wrapper chain hands down to the ads below it.
struct VastWrapperChain {
    QStringList blockedCategories;
    std::optional<VastText> clickThrough;
    VastTexts clickTracking;
    QList<VastCompanion> companions;
    VastTexts errorUrls;
    QList<VastIcon> icons;
    VastTexts impressions;
    VastTexts notViewable;
    QList<VastProgressCue> progressCues;
    VastTrackingMap tracking;
    QList<VastVerification> verifications;
    VastTexts viewUndetermined;
    VastTexts viewable;
};

struct VastLinearAd {
    VastText mediaUrl;
    QString mediaMime = QStringLiteral("video/mp4");
    std::optional<VastDuration> duration;
    std::optional<VastDuration> skipOffset;
    std::optional<VastText> clickThrough;
    VastTexts impressions;
    VastTexts clickTracking;
    VastTexts errorUrls;
    VastTrackingMap tracking;
    QList<VastProgressCue> progressCues;
    VastTexts viewable;
    VastTexts notViewable;
    VastTexts viewUndetermined;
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
    VastTexts tagUrls;
    QList<VastLinearAd> ads;
};

struct VastDocument {
    QList<VastLinearAd> linearAds;
    VastTexts wrapperTagUrls;
    QList<VastAdBreak> adBreaks;
    VastTexts impressions;
    VastTexts clickTracking;
    VastTexts errorUrls;
    VastTrackingMap tracking;
    QList<VastProgressCue> progressCues;
    VastTexts viewable;
    VastTexts notViewable;
    VastTexts viewUndetermined;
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
