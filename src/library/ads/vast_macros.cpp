/*
 * Turns ad URL templates into addresses ready to request by swapping bracketed macros for
 * percent-encoded values. A base context is filled once from the content and the two sources of
 * digits and time; replaceVastMacros then copies it for one request, sets the ad position, error
 * code and reason, and hands the copy to expand. The small formatters produce the text forms that
 * the context and the macro table hold. They return plain text, because encoding happens in expand
 * alone and doing it earlier would escape values twice.
 */
#include "library/ads/vast_macros.h"

#include "models/iptv/xtream_url.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>

#include <chrono>

#ifndef ZELV_APP_BUNDLE
// Stands in when the build defines no bundle name. A build that sets it must supply a quoted
// string literal, since QStringLiteral wraps it below.
#define ZELV_APP_BUNDLE "org.zelv.Zelv"
#endif

namespace zelv {

namespace {

// Encoded as a URI component: every byte but letters, digits and - _ . ! ~ * ' ( ).
QString encodeComponent(const QString& value) {
    static const QByteArray kKeep = QByteArrayLiteral("-_.!~*'()");
    const QByteArray utf8 = value.toUtf8();
    QString out;
    out.reserve(utf8.size());
    static const char kHex[] = "0123456789ABCDEF";
    for (const char raw : utf8) {
        // Unsigned, so that bytes from 0x80 up index kHex correctly after the shift: "é" is C3 A9
        // in UTF-8 and comes out as %C3%A9.
        const auto c = static_cast<unsigned char>(raw);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          kKeep.contains(char(c));
        if (keep) {
            out += QLatin1Char(char(c));
        } else {
            out += u'%';
            out += QLatin1Char(kHex[c >> 4]);
            out += QLatin1Char(kHex[c & 15]);
        }
    }
    return out;
}

// Matches the token in any letter case. The search resumes after the inserted value, so a value
// that contained its own token could not loop forever; an empty value simply deletes the token.
void replaceAll(QString& text, const QString& token, const QString& value) {
    qsizetype at = 0;
    while ((at = text.indexOf(token, at, Qt::CaseInsensitive)) >= 0) {
        text.replace(at, token.size(), value);
        at += value.size();
    }
}

} // namespace

const VastMacroSources& VastMacroSources::system() {
    // The upper bound of bounded is exclusive, so the number has exactly eight digits.
    static const VastMacroSources sources{
        [] { return int(QRandomGenerator::global()->bounded(10000000, 100000000)); },
        [] {
            return int64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count());
        }};
    return sources;
}

VastMacroContext VastMacroContext::now(const QString& contentId, VastDuration contentPlayhead,
                                       const QString& contentUrl, const QString& playerState,
                                       const VastMacroSources& sources) {
    VastMacroContext c;
    // Each source is called once per context and must hold a callable, as an empty std::function
    // throws.
    c.cacheBuster = VastMacros::cacheBuster(sources.cacheBusterNumber());
    c.timestamp = VastMacros::timestamp(sources.nowMicrosUtc());
    c.contentPlayhead = contentPlayhead;
    c.mediaPlayhead = contentPlayhead;
    c.contentUri = VastMacros::contentUriForAds(contentUrl);
    c.contentId = contentId;
    c.playerState = playerState;
    return c;
}

// The ad position is always overwritten, while an absent optional keeps the current value. A
// present but empty string does replace it, so "not given" and "blank" differ.
VastMacroContext VastMacroContext::copyWith(VastDuration adPlayhead_,
                                            const std::optional<QString>& errorCode_,
                                            const AdFields& ad) const {
    VastMacroContext c = *this;
    c.adPlayhead = adPlayhead_;
    if (errorCode_) c.errorCode = *errorCode_;
    if (ad.assetUri) c.assetUri = *ad.assetUri;
    if (ad.mediaMime) c.mediaMime = *ad.mediaMime;
    if (ad.universalAdId) c.universalAdId = *ad.universalAdId;
    return c;
}

namespace VastMacros {

QString playhead(VastDuration duration) {
    // A negative position counts as zero. For example, 3723004 ms gives 1 hour, 2 minutes, 3
    // seconds and 4 ms: 01:02:03.004.
    const int64_t total = std::max<int64_t>(0, duration.count());
    const int64_t hours = total / 3600000;
    const int64_t minutes = total / 60000 % 60;
    const int64_t seconds = total / 1000 % 60;
    const int64_t millis = total % 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(millis, 3, 10, QLatin1Char('0'));
}

QString timestamp(int64_t microsUtc) {
    const int64_t millis = microsUtc / 1000;
    const int micros = int(microsUtc % 1000);
    QString text =
        QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The extra digits follow the milliseconds directly: 1000250 µs gives millis 1000 and micros
    // 250, hence 1970-01-01T00:00:01.000250Z. Padding to three digits keeps 5 µs from reading as
    // 500.
    if (micros != 0) text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text + u'Z';
}

QString cacheBuster(int number) {
    return QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0'));
}

QString playerState(bool muted, bool fullScreen, bool playing) {
    return QStringList{muted ? QStringLiteral("muted") : QStringLiteral("unmuted"),
                       fullScreen ? QStringLiteral("fullscreen") : QStringLiteral("normal"),
                       playing ? QStringLiteral("playing") : QStringLiteral("paused")}
        .join(u',');
}

QString contentUriForAds(const QString& url) {
    // Credentials are stripped before parsing, as the removal below covers only user info, query
    // and fragment and leaves the path as it is.
    const QUrl parsed(stripXtreamCredentials(url.trimmed()));
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != u"http" && scheme != u"https") || parsed.host().isEmpty()) return {};
    return parsed.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

// Macros missing from the table stay in the text untouched, while those listed with an empty value
// vanish from it.
QString expand(const QString& text, const VastMacroContext& c) {
    const std::pair<const char*, QString> table[] = {
        {"[CACHEBUSTING]", c.cacheBuster},
        {"[CACHEBUSTER]", c.cacheBuster},
        {"[RANDOM]", c.cacheBuster},
        {"[TIMESTAMP]", c.timestamp},
        {"[ERRORCODE]", c.errorCode},
        {"[REASON]", c.reason},
        {"[ADPLAYHEAD]", playhead(c.adPlayhead)},
        {"[CONTENTPLAYHEAD]", playhead(c.contentPlayhead)},
        {"[MEDIAPLAYHEAD]", playhead(c.mediaPlayhead)},
        {"[ASSETURI]", c.assetUri},
        {"[CONTENTURI]", c.contentUri},
        {"[CONTENTID]", c.contentId},
        {"[PODSEQUENCE]", QStringLiteral("1")},
        {"[ADTYPE]", QStringLiteral("video")},
        {"[UNIVERSALADID]", c.universalAdId},
        {"[IFA]", QString()},
        {"[IFATYPE]", QString()},
        {"[LATLONG]", QString()},
        {"[DOMAIN]", QString()},
        {"[PAGEURL]", QStringLiteral("0")},
        {"[APPBUNDLE]", QStringLiteral(ZELV_APP_BUNDLE)},
        {"[VASTVERSIONS]", QStringLiteral("2,3,4,4.1,4.2")},
        {"[APIFRAMEWORKS]", QString()},
        {"[OMIDPARTNER]", QString()},
        {"[MEDIAMIME]", c.mediaMime},
        {"[PLAYERSIZE]", QStringLiteral("1920x1080")},
        {"[PLAYERSTATE]", c.playerState},
        {"[INVENTORYSTATE]", QString()},
        {"[PLAYERCAPABILITIES]", QStringLiteral("skip,mute,autoplay,mautoplay,fullscreen,icon")},
        {"[CLICKTYPE]", QStringLiteral("2")},
        {"[CLICKPOS]", QString()},
        {"[CLIENTUA]", QStringLiteral("ZELV")},
        {"[DEVICEUA]", QStringLiteral("ZELV")},
        {"[SERVERUA]", QString()},
        {"[DEVICEIP]", QString()},
        {"[SERVERIP]", QString()},
        {"[LIMITADTRACKING]", QStringLiteral("0")},
        {"[REGULATIONS]", QString()},
    };
    QString out = text;
    // Most of the work is skipped for text with neither macro form in it.
    if (!out.contains(u'[') && !out.contains(u"%%")) return out;
    // Replacements run one after another over the growing result. Encoding turns "[" into %5B, so
    // an inserted value cannot bring in a bracketed macro for a later row to expand. A playhead of
    // 00:00:05.000 goes out as 00%3A00%3A05.000.
    for (const auto& [macro, value] : table)
        replaceAll(out, QLatin1String(macro), encodeComponent(value));
    replaceAll(out, QStringLiteral("%%CACHEBUSTER%%"), encodeComponent(c.cacheBuster));
    return out;
}

} // namespace VastMacros

// Works on a copy, so the caller's context can serve further URLs. Without an error code or
// reason, the context's own values are used.
QString replaceVastMacros(const QString& url, const VastMacroContext& context,
                          const std::optional<QString>& errorCode, VastDuration adPlayhead,
                          const std::optional<QString>& reason) {
    VastMacroContext c = context.copyWith(adPlayhead, errorCode);
    if (reason) c.reason = *reason;
    return VastMacros::expand(url, c);
}

} // namespace zelv
