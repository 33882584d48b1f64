/*
 * Turns playback facts into the texts, times and picture of a Discord presence, then into JSON.
 * fromPlayback builds a snapshot from the facts, a language catalogue and a host list, and
 * activityJson serialises it with the buttons from the settings. matchesWithinTolerance lets a
 * caller tell a real change from a shift of a second or two. The only shared state is the
 * installed settings, created on first use and replaceable as a whole; snapshots are plain values.
 */
#include "services/app_services/discord_presence_mapper.h"

#include "base/json.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#ifndef ZELV_DISCORD_APPLICATION_ID
// QStringLiteral in buildDefaults needs a literal to compile, so each macro has one even when the
// build defines none.
#define ZELV_DISCORD_APPLICATION_ID ""
#endif
#ifndef ZELV_WEBSITE_URL
#define ZELV_WEBSITE_URL ""
#endif
#ifndef ZELV_COMMUNITY_URL
#define ZELV_COMMUNITY_URL ""
#endif

namespace zelv {

namespace {

// A static inside the function is built on first use, so code running during program start can
// rely on it too.
std::optional<DiscordServiceSettings>& installed() {
    static std::optional<DiscordServiceSettings> s;
    return s;
}

QString trimmed(const std::optional<QString>& text) {
    return text.value_or(QString()).trimmed();
}

// The whole text has to be a code: S01E05, 1x05 after an s, Episode 12, Ep. 7 or 105 match, while
// 24 Hours and the four digits of 1984 stay real titles.
bool looksLikeEpisodeCode(const QString& text) {
    static const QRegularExpression code(
        QStringLiteral(R"(^(s\s*\d{1,3}\s*[ex]\s*\d{1,3}|episode\s*\d+|ep\.?\s*\d+|\d{1,3})$)"),
        QRegularExpression::CaseInsensitiveOption);
    return code.match(text.trimmed()).hasMatch();
}

// A subtitle like "Dark · S01E02" yields "Dark". Without the separator the whole subtitle is the
// name, unless it merely repeats the item's title.
std::optional<QString> seriesName(const MediaItem& item) {
    const QString subtitle = trimmed(item.subtitle());
    if (subtitle.isEmpty()) return std::nullopt;
    const qsizetype dot = subtitle.indexOf(QStringLiteral(" · "));
    if (dot >= 0) {
        const QString before = subtitle.left(dot).trimmed();
        return before.isEmpty() ? std::nullopt : std::optional<QString>(before);
    }
    if (subtitle.compare(item.title().trimmed(), Qt::CaseInsensitive) == 0) return std::nullopt;
    return subtitle;
}

// Drops a title that adds nothing: one that is just a number or code, which the status shows
// anyway, or one equal to the series name already used as details.
std::optional<QString> episodeTitle(const MediaItem& item, const std::optional<QString>& series) {
    const QString title = item.title().trimmed();
    if (title.isEmpty() || looksLikeEpisodeCode(title)) return std::nullopt;
    if (series && title.compare(*series, Qt::CaseInsensitive) == 0) return std::nullopt;
    return title;
}

// 5 becomes 05, 12 stays 12 and 120 stays 120, since padding never shortens.
QString twoDigits(int64_t n) {
    return QString::number(n).rightJustified(2, u'0');
}

bool looksLocal(const QString& host) {
    if (host == u"localhost" || host.endsWith(QStringLiteral(".local"))) return true;
    // Only a name of four numeric parts is taken for an IPv4 address, so a.b.example.com leaves at
    // the first failed toInt.
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4) return false;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok) return false;
    }
    return v[0] == 10 || v[0] == 127 || (v[0] == 192 && v[1] == 168) ||
           (v[0] == 172 && v[1] >= 16 && v[1] <= 31);
}

// The parameter's name alone decides, even with an empty value. Matching parts of the lower-cased
// name also catches variants such as sessionToken, which the list doesn't hold.
bool hasSecretQuery(const QUrl& url) {
    static const QStringList names = {QStringLiteral("api_key"),      QStringLiteral("apikey"),
                                      QStringLiteral("apiKey"),       QStringLiteral("X-Plex-Token"),
                                      QStringLiteral("x-plex-token"), QStringLiteral("access_token"),
                                      QStringLiteral("accessToken"),  QStringLiteral("token"),
                                      QStringLiteral("auth"),         QStringLiteral("Authorization")};
    for (const auto& [name, value] : QUrlQuery(url).queryItems()) {
        const QString lower = name.toLower();
        if (names.contains(name) || lower.contains(u"token") || lower.contains(u"api_key") ||
            lower.contains(u"apikey"))
            return true;
    }
    return false;
}

} // namespace

// artworkHosts isn't touched, so it keeps the list from the struct's own initialiser.
DiscordServiceSettings DiscordServiceSettings::buildDefaults() {
    DiscordServiceSettings s;
    s.applicationId = QStringLiteral(ZELV_DISCORD_APPLICATION_ID).trimmed();
    s.websiteUrl = QStringLiteral(ZELV_WEBSITE_URL).trimmed();
    s.communityUrl = QStringLiteral(ZELV_COMMUNITY_URL).trimmed();
    return s;
}

// The reference points into the shared slot: install changes what it shows and restoreDefaults
// ends its life, so copy the settings to keep them.
const DiscordServiceSettings& DiscordServiceSettings::current() {
    if (!installed()) installed() = buildDefaults();
    return *installed();
}

void DiscordServiceSettings::install(DiscordServiceSettings settings) {
    installed() = std::move(settings);
}

// Only empties the slot; the next current() builds the defaults again.
void DiscordServiceSettings::restoreDefaults() {
    installed().reset();
}

bool DiscordPresenceSnapshot::matchesWithinTolerance(
    const std::optional<DiscordPresenceSnapshot>& other) const {
    if (!other) return false;
    const auto close = [](const std::optional<int64_t>& a, const std::optional<int64_t>& b) {
        // Two missing times agree, but a missing and a present one never do, so pausing or
        // resuming counts as a change.
        if (!a || !b) return !a && !b;
        // Start is worked out as now minus position in whole seconds and so wobbles during steady
        // playback: 1000 and 1002 match, 1000 and 1003 don't.
        return std::abs(*a - *b) <= 2;
    };
    return details == other->details && state == other->state && activity == other->activity &&
           artUrl == other->artUrl && close(start, other->start) && close(end, other->end);
}

// Only the language code is compared, so of several locales sharing one the first in the list
// wins. The first entry of all is also the fallback, which keeps catalogue from being null.
DiscordPresenceCopy DiscordPresenceCopy::forLanguageCode(const QString& code) {
    for (const AppLocale& locale : supportedAppLocales())
        if (locale.languageCode() == code) return {&lookupAppLocalizations(locale)};
    return {&lookupAppLocalizations(supportedAppLocales().first())};
}

namespace discord_presence {

QString clamp(const QString& text) {
    if (text.size() <= 128) return text;
    // 127 units plus the one-unit ellipsis make 128. Should unit 126, the last one kept, open a
    // surrogate pair, it is dropped as well and the result has 127.
    qsizetype keep = 127;
    if (text.at(126).isHighSurrogate()) keep = 126;
    return text.left(keep) + QStringLiteral("…");
}

DiscordPresenceSnapshot browsing(const DiscordPresenceCopy& copy) {
    return {.details = copy.catalogue->discordPresenceBrowsing(), .state = kAppName};
}

// Every test must pass: a strictly valid absolute https address, a host that isn't local, a host
// on the list, and no query parameter that looks like a secret.
bool isSafePublicImageUrl(const QString& text, const QStringList& hosts) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (text.trimmed().isEmpty() || !url.isValid() || url.scheme().isEmpty() || url.authority().isEmpty())
        return false;
    if (url.scheme().toLower() != u"https") return false;
    const QString host = url.host().toLower();
    // Comes before the list, so a local host is refused even when hosts names it.
    if (host.isEmpty() || looksLocal(host)) return false;
    bool allowed = false;
    // The added dot limits suffix matches to real subdomains: cdn.simkl.in matches simkl.in,
    // notsimkl.in doesn't. The host was lower-cased, so entries must be lower case to match.
    for (const QString& h : hosts)
        if (host == h || host.endsWith(u'.' + h)) allowed = true;
    return allowed && !hasSecretQuery(url);
}

// Decides in turn the activity, the picture, the two texts and the times. In private mode the
// texts come from the catalogue alone and no picture is set, so nothing names the item; the times
// are still sent.
DiscordPresenceSnapshot fromPlayback(const DiscordPresenceCopy& copy, const DiscordPlaybackFacts& facts,
                                     bool hideTitle, const QStringList& artworkHosts) {
    if (!facts.item) return browsing(copy);
    const AppLocalizations& t = *copy.catalogue;
    const MediaItem& item = *facts.item;
    const bool isLive = item.kind() == MediaKind::live;
    const bool isCatchup = item.kind() == MediaKind::catchup;
    const bool privateMode = hideTitle || item.isAdult();
    DiscordPresenceSnapshot s;
    s.activity = item.isAudioOnly() ? DiscordPresenceActivity::listening : DiscordPresenceActivity::watching;
    // Poster, thumbnail, backdrop: the first that passes the check is used, so a poster on an
    // unlisted host doesn't rule out a usable thumbnail.
    if (!privateMode)
        for (const std::optional<QString>& art : {item.posterUrl(), item.thumbnailUrl(), item.backdropUrl()})
            if (art && isSafePublicImageUrl(*art, artworkHosts)) {
                s.artUrl = art->trimmed();
                break;
            }
    const QString status = facts.playing ? t.discordPresencePlaying() : t.discordPresencePaused();
    if (privateMode) {
        if (isLive || isCatchup)
            s.details = t.discordPresencePrivateLiveTv();
        else if (s.activity == DiscordPresenceActivity::listening)
            s.details = t.discordPresencePrivateListening();
        else
            s.details = t.discordPresencePrivateWatching();
        // Catch-up shares the live TV details above but takes the plain playing or paused status
        // here.
        s.state = isLive ? (facts.playing ? t.discordPresenceLive() : t.discordPresenceLivePaused()) : status;
    } else {
        // Kept for two uses: as the details line, and in episodeTitle to avoid showing the same
        // name twice.
        const std::optional<QString> series = item.isEpisode() ? seriesName(item) : std::nullopt;
        if (isLive || isCatchup) {
            QString channel = trimmed(item.channelName());
            if (channel.isEmpty()) channel = item.title().trimmed();
            s.details = channel.isEmpty() ? t.discordPresenceLiveTvFallback() : channel;
        } else if (series) {
            s.details = *series;
        } else {
            s.details = item.title().trimmed().isEmpty() ? kAppName : item.title().trimmed();
        }
        if (isLive) {
            s.state = facts.playing ? t.discordPresenceLive() : t.discordPresenceLivePaused();
        } else if (isCatchup) {
            // Catch-up has its own texts and is tested before the episode branch, so season and
            // episode numbers don't show for it.
            s.state = facts.playing ? t.discordPresenceCatchup() : t.discordPresenceCatchupPaused();
        } else if (item.isEpisode() && (item.seasonNumber() || item.episodeNumber())) {
            // One number is enough to get here. Episode 5 without a season reads S01E05; season 2
            // without an episode reads S02E00.
            const QString code = u'S' + twoDigits(item.seasonNumber().value_or(1)) + u'E' +
                                 twoDigits(item.episodeNumber().value_or(0));
            const std::optional<QString> title = episodeTitle(item, series);
            s.state = title ? t.discordPresenceEpisodeTitleStatus(code, *title, status)
                            : t.discordPresenceEpisodeStatus(code, status);
        } else {
            s.state = status;
        }
    }
    // Clamped after all branches, because a translated pattern around a title can pass the limit
    // even when the title alone doesn't.
    s.details = clamp(s.details);
    s.state = clamp(s.state);
    // Discord runs its clock from these times by itself, so a paused item gets none; otherwise the
    // display would go on counting.
    if (facts.playing) {
        if (isLive) {
            // A live stream has no end; without a session start the count begins at now.
            s.start = facts.sessionStartedAt.value_or(facts.now);
        } else {
            const int64_t position = std::max<int64_t>(0, facts.positionMs) / 1000;
            const int64_t duration = facts.durationMs / 1000;
            // With now 10000, position 90500 ms and duration 3600000 ms, position is 90, start
            // 9910 and end 13510. An unknown duration, or a position beyond it, gives no end, and
            // a start only after one full second.
            if (facts.durationMs > 0 && facts.durationMs >= std::max<int64_t>(0, facts.positionMs)) {
                s.start = facts.now - position;
                s.end = *s.start + duration;
            } else if (position > 0) {
                s.start = facts.now - position;
            }
        }
    }
    return s;
}

QByteArray activityJson(const DiscordPresenceSnapshot& s, const DiscordServiceSettings& settings) {
    JsonWriter w;
    w.beginObject();
    w.field("type", int64_t(s.activity == DiscordPresenceActivity::listening ? 2 : 3));
    w.field("details", s.details).field("state", s.state);
    // The timestamps key is left out altogether when neither time is set, as for a paused item.
    if (s.start || s.end) {
        w.key("timestamps").beginObject();
        if (s.start) w.field("start", *s.start);
        if (s.end) w.field("end", *s.end);
        w.endObject();
    }
    w.key("assets").beginObject();
    // A poster takes the large slot and moves the app's own image to the small one; without a
    // poster the app's image is the large one and the small slot is left out.
    if (s.artUrl) {
        w.field("large_image", *s.artUrl).field("large_text", s.details);
        w.field("small_image", "zelv").field("small_text", kAppName);
    } else {
        w.field("large_image", "zelv").field("large_text", kAppName);
    }
    w.endObject();
    w.field("status_display_type", int64_t(2));
    // Only addresses the build was given; none makes up a button.
    QList<std::pair<QString, QString>> buttons;
    if (!settings.websiteUrl.isEmpty()) buttons.append({QStringLiteral("Website"), settings.websiteUrl});
    if (!settings.communityUrl.isEmpty()) buttons.append({QStringLiteral("Discord"), settings.communityUrl});
    // With no address set, the buttons key is omitted and no empty array is sent.
    if (!buttons.isEmpty()) {
        w.key("buttons").beginArray();
        for (const auto& [label, url] : buttons)
            w.beginObject().field("label", label).field("url", url).endObject();
        w.endArray();
    }
    w.endObject();
    return w.toByteArray();
}

} // namespace discord_presence

} // namespace zelv
