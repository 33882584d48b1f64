#include "services/metadata/sports/sports_channel_matcher.h"

#include "ingest/rules/epg_channel_matcher.h"
#include "models/iptv/channel_quality.h"

#include <array>

namespace zelv {

namespace {

struct FixtureKeys {
    QString home, away, league;
    QStringList homeWords, awayWords;
};

FixtureKeys keysOf(const SportsFixture& f) {
    FixtureKeys k{SportsChannelMatcher::norm(f.homeTeam), SportsChannelMatcher::norm(f.awayTeam),
                  SportsChannelMatcher::norm(f.leagueName)};
    k.homeWords = SportsChannelMatcher::words(k.home);
    k.awayWords = SportsChannelMatcher::words(k.away);
    return k;
}

} // namespace

QString SportsChannelMatcher::norm(const QString& text) {
    const QString normal = EpgChannelMatcher::normalizeName(ChannelQuality::baseTitle(text));
    QString out;
    out.reserve(normal.size());
    bool blank = true; // drops leading blanks and runs
    for (QChar c : normal) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
        if (keep) {
            out.append(c);
            blank = false;
        } else if (!blank) {
            out.append(u' ');
            blank = true;
        }
    }
    while (out.endsWith(u' '))
        out.chop(1);
    return out;
}

bool SportsChannelMatcher::hasTerm(const QString& haystack, const QString& term) {
    if (haystack.isEmpty() || term.isEmpty()) return false;
    if (haystack == term) return true;
    // Keys hold only a-z, 0-9 and single blanks, so whole words are the blank-bounded runs.
    for (qsizetype at = haystack.indexOf(term); at >= 0; at = haystack.indexOf(term, at + 1)) {
        const qsizetype end = at + term.size();
        if ((at == 0 || haystack[at - 1] == u' ') && (end == haystack.size() || haystack[end] == u' '))
            return true;
    }
    return false;
}

QStringList SportsChannelMatcher::words(const QString& key) {
    QStringList out;
    for (const QString& w : key.split(u' ', Qt::SkipEmptyParts))
        if (w.size() >= 3 && !out.contains(w)) out.append(w);
    return out;
}

double SportsChannelMatcher::tokenOverlap(const QStringList& wa, const QStringList& wb) {
    if (wa.isEmpty() || wb.isEmpty()) return 0;
    int shared = 0;
    for (const QString& w : wa)
        shared += wb.contains(w) ? 1 : 0;
    return double(shared) / double(std::min(wa.size(), wb.size()));
}

double SportsChannelMatcher::tokenOverlap(const QString& a, const QString& b) {
    return tokenOverlap(words(a), words(b));
}

SportsChannelMatcher::Candidate SportsChannelMatcher::prepare(const MediaItem& channel,
                                                              const std::optional<EpgProgram>& programme) {
    Candidate c;
    c.channel = channel;
    c.live = channel.kind() == MediaKind::live;
    c.title = channel.title();
    c.channelName = channel.channelName().value_or(QString());
    c.group = channel.group().value_or(QString());
    c.titleKey = norm(c.title);
    if (channel.channelName()) c.channelNameKey = norm(c.channelName);
    if (channel.group()) c.groupKey = norm(c.group);
    c.channelTextsKey = norm(c.title + u' ' + c.channelName + u' ' + c.group);
    c.titleWords = words(c.titleKey);
    c.channelNameWords = words(c.channelNameKey);
    c.groupWords = words(c.groupKey);
    if (programme) {
        c.programmeTitle = programme->title();
        c.programmeTitleKey = norm(programme->title());
        c.programmeTitleWords = words(c.programmeTitleKey);
        if (programme->description()) {
            c.programmeDescription = *programme->description();
            c.programmeDescriptionKey = norm(*programme->description());
            c.programmeDescriptionWords = words(c.programmeDescriptionKey);
        }
    }
    return c;
}

namespace {

std::optional<SportsChannelMatch> scoreWith(const SportsChannelMatcher::Candidate& c,
                                            const FixtureKeys& keys) {
    using M = SportsChannelMatcher;
    struct Haystack {
        const QString* text;
        const QString* key;
        const QStringList* words;
    };
    std::array<Haystack, 5> haystacks{};
    int n = 0;
    haystacks[n++] = {&c.title, &c.titleKey, &c.titleWords};
    if (c.channel.channelName()) haystacks[n++] = {&c.channelName, &c.channelNameKey, &c.channelNameWords};
    if (c.channel.group()) haystacks[n++] = {&c.group, &c.groupKey, &c.groupWords};
    if (c.programmeTitle) {
        haystacks[n++] = {&*c.programmeTitle, &c.programmeTitleKey, &c.programmeTitleWords};
        if (c.programmeDescription)
            haystacks[n++] = {&*c.programmeDescription, &c.programmeDescriptionKey,
                              &c.programmeDescriptionWords};
    }
    double total = 0;
    const std::pair<const QString*, const QStringList*> teams[] = {{&keys.home, &keys.homeWords},
                                                                   {&keys.away, &keys.awayWords}};
    for (const auto& [team, teamWords] : teams) {
        if (team->size() < 3) continue;
        for (int i = 0; i < n; ++i) {
            const Haystack& h = haystacks[i];
            if (h.key->isEmpty()) continue;
            // A haystack longer than the team's key can't stand in it as a term.
            const bool direct =
                M::hasTerm(*h.key, *team) ||
                (h.key->size() >= 4 && h.key->size() <= team->size() && M::hasTerm(*team, *h.key));
            const bool overlap = !direct && M::tokenOverlap(*teamWords, *h.words) >= 0.66;
            if (!direct && !overlap) continue;
            const bool inProgrammeTitle = c.programmeTitle && *h.text == *c.programmeTitle;
            total += direct ? (inProgrammeTitle ? 3.0 : 2.0) : (inProgrammeTitle ? 2.5 : 1.5);
            break;
        }
    }
    if (c.programmeTitle && keys.home.size() >= 3 && keys.away.size() >= 3 &&
        M::hasTerm(c.programmeTitleKey, keys.home) && M::hasTerm(c.programmeTitleKey, keys.away))
        total += 2.0;
    if (keys.league.size() >= 5 && M::hasTerm(c.channelTextsKey, keys.league)) total += 0.75;
    if (total <= 0) return std::nullopt;
    return SportsChannelMatch{c.channel, total};
}

} // namespace

std::optional<SportsChannelMatch> SportsChannelMatcher::score(const Candidate& c,
                                                              const SportsFixture& fixture) {
    return scoreWith(c, keysOf(fixture));
}

std::optional<SportsChannelMatch>
SportsChannelMatcher::scoreChannel(const MediaItem& channel, const SportsFixture& fixture,
                                   const std::optional<EpgProgram>& programme) {
    return score(prepare(channel, programme), fixture);
}

std::optional<SportsChannelMatch> SportsChannelMatcher::bestMatch(const QList<Candidate>& candidates,
                                                                  const SportsFixture& fixture) {
    std::optional<SportsChannelMatch> best;
    const FixtureKeys keys = keysOf(fixture);
    for (const Candidate& c : candidates) {
        if (!c.live) continue;
        std::optional<SportsChannelMatch> m = scoreWith(c, keys);
        if (!m || m->score < kThreshold) continue;
        if (!best || m->score > best->score) best = std::move(m);
    }
    return best;
}

std::optional<SportsChannelMatch> SportsChannelMatcher::bestMatch(
    const QList<MediaItem>& channels, const SportsFixture& fixture,
    const std::function<std::optional<EpgProgram>(const MediaItem&)>& nowPlaying) {
    QList<Candidate> candidates;
    candidates.reserve(channels.size());
    for (const MediaItem& ch : channels)
        if (ch.kind() == MediaKind::live)
            candidates.append(prepare(ch, nowPlaying ? nowPlaying(ch) : std::nullopt));
    return bestMatch(candidates, fixture);
}

} // namespace zelv
