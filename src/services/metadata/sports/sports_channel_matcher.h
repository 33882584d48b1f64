#pragma once

// Which live channel most likely shows a football fixture: the teams' and the league's words in
// the channel's title, name and group and in the programme airing on it, scored as the table in
// the source says (a team word in the programme title 3.0, elsewhere 2.0; a word overlap 2.5 or
// 1.5; both teams in the programme title 2.0; the league in the channel's texts 0.75); a channel
// qualifies from 2.0, the first of equal best wins.
//
// A refresh prepares each candidate once (its keys and its programme's) and matches every
// fixture over those plain copies, which a worker thread may do.

#include "models/epg_program.h"
#include "models/media_item.h"
#include "models/sports/sports_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelv {

struct SportsChannelMatch {
    MediaItem channel;
    double score = 0; // above 0
};

class SportsChannelMatcher {
public:
    static constexpr double kThreshold = 2.0;

    // One channel with its texts' keys and its programme's.
    struct Candidate {
        MediaItem channel;
        bool live = false;
        QString title, channelName, group; // as given
        QString titleKey, channelNameKey, groupKey, channelTextsKey;
        std::optional<QString> programmeTitle, programmeDescription;
        QString programmeTitleKey, programmeDescriptionKey;
        // Each key's words of three letters or more, for the overlap test.
        QStringList titleWords, channelNameWords, groupWords, programmeTitleWords, programmeDescriptionWords;
    };

    static Candidate prepare(const MediaItem& channel, const std::optional<EpgProgram>& programme);

    // Lower-case words of a to z and 0 to 9 of the channel's base title.
    static QString norm(const QString& text);
    // The term stands in the haystack as whole words (or equals it); false for an empty key.
    static bool hasTerm(const QString& haystack, const QString& term);
    // Shared words of three letters or more over the smaller set's size.
    static double tokenOverlap(const QString& a, const QString& b);
    static double tokenOverlap(const QStringList& a, const QStringList& b);
    // The distinct words of three letters or more of a key.
    static QStringList words(const QString& key);

    static std::optional<SportsChannelMatch> scoreChannel(const MediaItem& channel,
                                                          const SportsFixture& fixture,
                                                          const std::optional<EpgProgram>& programme);
    static std::optional<SportsChannelMatch> score(const Candidate& candidate, const SportsFixture& fixture);
    static std::optional<SportsChannelMatch>
    bestMatch(const QList<MediaItem>& channels, const SportsFixture& fixture,
              const std::function<std::optional<EpgProgram>(const MediaItem&)>& nowPlaying);
    static std::optional<SportsChannelMatch> bestMatch(const QList<Candidate>& candidates,
                                                       const SportsFixture& fixture);
};

} // namespace zelv
