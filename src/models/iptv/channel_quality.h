#pragma once

// Quality families of live channels: providers list one channel once per quality ("TF1 HD",
// "TF1 FHD", "FR: TF1 4K"); these rules reduce such names to one family, rank and label the
// variants, and choose the variant to play, to fall back to and to use for catch-up.
//
// baseTitle, rankFor and preferenceKey run for every channel of every sync: they are
// hand-written scanners over UTF-16 with the semantics of the ECMAScript patterns they stand
// for (ASCII \b, \d and letter case; \s the ECMAScript white space).

#include "models/media_item.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <functional>
#include <optional>
#include <string>

namespace zelv {

// The named arguments of ChannelQuality::pickVariant.
struct ChannelPickOptions {
    bool allowUhd = true;                     // whether the display can show UHD
    std::optional<QString> sessionStreamId{}; // the variant this session already chose
};

class ChannelQuality {
public:
    static constexpr int kRankUhd = 400;
    static constexpr int kRankFhd = 300;
    static constexpr int kRankHd = 200;
    static constexpr int kRankAuto = 190;
    static constexpr int kRankHevc = 180;
    static constexpr int kRankUnknown = 150;
    static constexpr int kRankSd = 100;
    static constexpr int kRankLd = 80;

    // A channel's guide display name, or none (the library passes its alias-index lookup).
    using GuideNameLookup = std::function<std::optional<QString>(const MediaItem&)>;

    using PickOptions = ChannelPickOptions;

    // The channel name without quality tags, leading number and country prefix; the trimmed
    // name itself when nothing would be left.
    static QString baseTitle(const QString& name);
    // Where a base title is worked out: most channel names fit without the heap.
    using BaseTitleBuffer = QVarLengthArray<char16_t, 192>;
    // The same as a view into buf or into name (valid while both are): a builder that reads
    // the base title of every channel once makes no text of it.
    static QStringView baseTitleView(const QString& name, BaseTitleBuffer& buf);
    // The same, with qualityMarks(name) read in the same pass.
    static QStringView baseTitleView(const QString& name, BaseTitleBuffer& buf, unsigned& marks);
    // Lower case, white-space runs as one blank, trimmed.
    static QString normalizeKey(QStringView text);
    // The family key ("<source>|name:<key>" or "<source>|epg:<guide id>"); none without a
    // source id or any usable name.
    static std::optional<QString> preferenceKey(const MediaItem& item,
                                                const std::optional<QString>& officialName = std::nullopt);
    // The same from the fields it reads, for builders that hold rows rather than items.
    static std::optional<QString> preferenceKeyFor(const std::optional<QString>& sourceId,
                                                   const QString& title,
                                                   const std::optional<QString>& channelName,
                                                   const std::optional<QString>& epgChannelId,
                                                   const std::optional<QString>& officialName = std::nullopt);

    // The same key appended to out (nothing appended and false when there is none): a builder
    // that keys many rows on several threads makes no text of its own for each. A blank source
    // id reads as none.
    static bool appendPreferenceKey(std::u16string& out, QStringView sourceId, const QString& title,
                                    const std::optional<QString>& channelName,
                                    const std::optional<QString>& epgChannelId,
                                    const std::optional<QString>& officialName = std::nullopt);
    // The same, leaving the title's base title in titleBase when the key was read from it (a view
    // into title or buf, valid while both are; null otherwise): for a caller that shows it too.
    // titleMarks becomes qualityMarks(title), read with the base title when that was read.
    static bool appendPreferenceKey(std::u16string& out, QStringView sourceId, const QString& title,
                                    const std::optional<QString>& channelName,
                                    const std::optional<QString>& epgChannelId,
                                    const std::optional<QString>& officialName, BaseTitleBuffer& buf,
                                    QStringView& titleBase, unsigned& titleMarks);

    // The quality words a title holds, a bit each: what its rank and label are read from.
    static unsigned qualityMarks(QStringView title);
    static int rankOfMarks(unsigned marks);
    static int rankForTitle(QStringView title);
    static std::optional<QString> labelForTitle(QStringView title);
    static int rankFor(const MediaItem& item) { return rankForTitle(item.title()); }
    static std::optional<QString> labelFor(const MediaItem& item) { return labelForTitle(item.title()); }

    // Family order: higher rank first, then the lower-case titles. Negative when a comes first.
    static int compareVariants(const MediaItem& a, const MediaItem& b);
    static int compareVariantTitles(const QString& a, const QString& b);

    static QString displayTitle(const MediaItem& item, const std::optional<QString>& guideName);
    // The most frequent base title of the members (ties: shorter, then smaller lower-case).
    static QString familyBaseTitle(const QList<MediaItem>& members, const GuideNameLookup& lookup);
    static QString familyDisplayTitle(const MediaItem& item, const QList<MediaItem>& members,
                                      const GuideNameLookup& lookup);

    // The variant to play; variants are in family order. Throws std::invalid_argument on an
    // empty list.
    static MediaItem pickVariant(const QList<MediaItem>& variants,
                                 const std::optional<QString>& preferredStreamId,
                                 const PickOptions& options = {});
    // The first variant not yet tried (tried holds stream ids and ids).
    static std::optional<MediaItem> nextVariantAfter(const QList<MediaItem>& variants,
                                                     const QSet<QString>& tried);

    static std::optional<MediaItem> pickCatchupSibling(const QList<MediaItem>& variants);
    // Higher rank first, then more catch-up days, then the lower-case title.
    static int compareCatchupSiblings(const MediaItem& a, const MediaItem& b);

    // "My list · ID 123 · HD · 7d catchup · France": the parts that are present.
    static QString detailLine(const MediaItem& item, const QString& sourceLabel);
};

} // namespace zelv
