/*
 * Builds immutable status entries and gives each an identity key, by which a store recognises
 * reports about the same title. Constructors, copyWith() and fromJson() all end in makeData(),
 * which computes the key from the ids, or from the title and year when no id applies. The result
 * sits behind a shared pointer to const data, so copying an entry is cheap and a change means a
 * new entry. The key is not written to JSON; it is computed again on reading.
 */
#include "models/tracker_status_entry.h"

#include "base/json.h"
#include "base/log_hook.h"
#include "base/text.h"

namespace zelv {

namespace tracker_key {

namespace {
std::optional<QString> positive(const char16_t* prefix, const std::optional<int64_t>& id) {
    // Zero and negative ids give no key; otherwise entries carrying a placeholder 0 would share
    // "tmdb:0" and be merged as one title.
    if (!id || *id <= 0) return std::nullopt;
    return QString::fromUtf16(prefix) + QString::number(*id);
}
std::optional<QString> nonEmpty(const char16_t* prefix, const QString& text) {
    // Callers trim first, so an id of blanks also gives no key.
    if (text.isEmpty()) return std::nullopt;
    return QString::fromUtf16(prefix) + text;
}
} // namespace

std::optional<QString> anilist(const std::optional<int64_t>& id) {
    return positive(u"al:", id);
}
std::optional<QString> tmdb(const std::optional<int64_t>& id) {
    return positive(u"tmdb:", id);
}
std::optional<QString> tvdb(const std::optional<int64_t>& id) {
    return positive(u"tvdb:", id);
}
std::optional<QString> imdb(const std::optional<QString>& id) {
    // Lower-casing makes " TT123 " and "tt123" the same key, "imdb:tt123".
    return id ? nonEmpty(u"imdb:", text::trim(*id).toLower()) : std::nullopt;
}
std::optional<QString> simkl(const std::optional<QString>& id) {
    return id ? nonEmpty(u"simkl:", text::trim(*id)) : std::nullopt;
}
std::optional<QString> serviceKey(const std::optional<QString>& key) {
    return key ? nonEmpty(u"key:", text::trim(*key)) : std::nullopt;
}
QString title(const QString& normalizedTitle, const std::optional<int64_t>& year) {
    QString k = QStringLiteral("title:") + normalizedTitle;
    // "dune" with 2021 gives "title:dune|2021"; with no year, or year 0, it gives "title:dune".
    // The two are different keys and do not merge.
    if (year && *year >= 1) k += QLatin1Char('|') + QString::number(*year);
    return k;
}

} // namespace tracker_key

namespace {

// The first usable id decides and the rest are ignored: tmdbId 0, imdbId "tt12" and tvdbId 5 give
// "imdb:tt12". TrackerStatusStore::lookup() tries the ids in the same order, so a change here has
// to be matched there. The title form applies to any text, which makes it the last resort.
QString computeIdentityKey(const QString& title, const TrackerStatusEntry::Details& d) {
    if (auto k = tracker_key::anilist(d.anilistId)) return *k;
    if (auto k = tracker_key::tmdb(d.tmdbId)) return *k;
    if (auto k = tracker_key::imdb(d.imdbId)) return *k;
    if (auto k = tracker_key::tvdb(d.tvdbId)) return *k;
    if (auto k = tracker_key::simkl(d.simklId)) return *k;
    if (auto k = tracker_key::serviceKey(d.key)) return *k;
    return tracker_key::title(TrackerStatusEntry::normalizeTitle(title), d.year);
}

template <typename T> void applyIfGiven(std::optional<T>& field, const std::optional<T>& change) {
    if (change) field = change;
}

} // namespace

std::shared_ptr<const TrackerStatusEntry::Data>
TrackerStatusEntry::makeData(QString source, TrackerStatusKind status, QString title, Details details) {
    auto d = std::make_shared<Data>();
    // Must run before the moves below, which leave title and details unspecified.
    d->identityKey = computeIdentityKey(title, details);
    d->source = std::move(source);
    d->status = status;
    d->title = std::move(title);
    d->details = std::move(details);
    return d;
}

TrackerStatusEntry::TrackerStatusEntry(QString source, TrackerStatusKind status, QString title)
    : m_d(makeData(std::move(source), status, std::move(title), Details())) {}

TrackerStatusEntry::TrackerStatusEntry(QString source, TrackerStatusKind status, QString title,
                                       Details details)
    : m_d(makeData(std::move(source), status, std::move(title), std::move(details))) {}

// A run of white space is only remembered, and written as one blank when the next visible
// character arrives: "The \t Office" becomes "the office". Trimming first matters, because a
// leading run would otherwise come out as a blank.
QString TrackerStatusEntry::normalizeTitle(const QString& title) {
    const QString t = text::trim(title).toLower();
    QString out;
    out.reserve(t.size());
    bool inSpace = false;
    for (const QChar c : t) {
        if (text::isSpace(c.unicode())) {
            inSpace = true;
            continue;
        }
        if (inSpace) out += QLatin1Char(' ');
        inSpace = false;
        out += c;
    }
    return out;
}

// Source, status, title, year, moviesOnly and key carry over unchanged. The copy may get another
// identity key: adding an anilistId to an entry keyed "tmdb:5" moves it to the "al:" form, so it
// no longer matches the position a store has for the old key.
TrackerStatusEntry TrackerStatusEntry::copyWith(const Changes& c) const {
    Details d = m_d->details;
    applyIfGiven(d.tmdbId, c.tmdbId);
    applyIfGiven(d.imdbId, c.imdbId);
    applyIfGiven(d.tvdbId, c.tvdbId);
    applyIfGiven(d.anilistId, c.anilistId);
    applyIfGiven(d.simklId, c.simklId);
    applyIfGiven(d.progress, c.progress);
    applyIfGiven(d.seasonNumber, c.seasonNumber);
    applyIfGiven(d.episodeNumber, c.episodeNumber);
    applyIfGiven(d.watchedEpisodes, c.watchedEpisodes);
    applyIfGiven(d.totalEpisodes, c.totalEpisodes);
    applyIfGiven(d.updatedAt, c.updatedAt);
    applyIfGiven(d.rating, c.rating);
    return TrackerStatusEntry(makeData(m_d->source, m_d->status, m_d->title, std::move(d)));
}

void TrackerStatusEntry::writeJson(JsonWriter& w) const {
    const Details& d = m_d->details;
    w.beginObject();
    w.field("source", m_d->source);
    w.field("status", toName(m_d->status));
    w.field("title", m_d->title);
    w.field("tmdbId", d.tmdbId);
    w.field("imdbId", d.imdbId);
    w.field("tvdbId", d.tvdbId);
    w.field("anilistId", d.anilistId);
    w.field("simklId", d.simklId);
    w.field("year", d.year);
    w.field("progress", d.progress);
    w.field("seasonNumber", d.seasonNumber);
    w.field("episodeNumber", d.episodeNumber);
    w.field("watchedEpisodes", d.watchedEpisodes);
    w.field("totalEpisodes", d.totalEpisodes);
    // Written by hand because the date goes out as ISO text; the null branch keeps the key present
    // when there is no date.
    w.key("updatedAt");
    if (d.updatedAt)
        w.value(d.updatedAt->toIsoString());
    else
        w.null();
    w.field("rating", d.rating);
    w.field("moviesOnly", d.moviesOnly);
    w.field("key", d.key);
    w.endObject();
}

std::string TrackerStatusEntry::toJson() const {
    JsonWriter w;
    writeJson(w);
    return w.take();
}

TrackerStatusEntry TrackerStatusEntry::fromJson(const JsonObject& o) {
    const auto source = o.optString("source");
    const auto status = o.optString("status");
    Details d;
    d.tmdbId = o.optInt("tmdbId");
    d.imdbId = o.optString("imdbId");
    d.tvdbId = o.optInt("tvdbId");
    d.anilistId = o.optInt("anilistId");
    d.simklId = o.optString("simklId");
    d.year = o.optInt("year");
    d.progress = o.optDouble("progress");
    d.seasonNumber = o.optInt("seasonNumber");
    d.episodeNumber = o.optInt("episodeNumber");
    d.watchedEpisodes = o.optInt("watchedEpisodes");
    d.totalEpisodes = o.optInt("totalEpisodes");
    d.updatedAt = o.optDateTime("updatedAt");
    d.rating = o.optDouble("rating");
    d.moviesOnly = o.optBool("moviesOnly").value_or(false);
    d.key = o.optString("key");
    // A missing source reads as "simkl", but one that is present and blank becomes empty. A
    // missing or unknown status reads as watching, so an unfamiliar name does not cost the entry.
    return TrackerStatusEntry(source ? text::trim(*source) : QStringLiteral("simkl"),
                              status
                                  ? trackerStatusKindFromName(*status).value_or(TrackerStatusKind::watching)
                                  : TrackerStatusKind::watching,
                              o.optString("title").value_or(QString()), std::move(d));
}

QList<TrackerStatusEntry> TrackerStatusEntry::listFromJson(const JsonArray& a) {
    QList<TrackerStatusEntry> out;
    out.reserve(a.size());
    qsizetype index = 0;
    for (const JsonValue& v : a) {
        if (!v.isObject()) {
            logW(u"tracker", QStringLiteral("tracker status %1 skipped: not an object").arg(index));
        } else {
            // Caught per element, so one malformed entry does not lose the rest of the list.
            // Exceptions of other types still reach the caller.
            try {
                out.append(fromJson(v.toObject()));
            } catch (const JsonFormatError& e) {
                logW(u"tracker", QStringLiteral("tracker status %1 skipped: %2").arg(index).arg(e.message()));
            }
        }
        // Counts skipped elements too, so the logged number is the position in the stored array.
        ++index;
    }
    return out;
}

std::string TrackerStatusEntry::listToJson(const QList<TrackerStatusEntry>& entries) {
    JsonWriter w;
    w.beginArray();
    for (const auto& e : entries)
        e.writeJson(w);
    w.endArray();
    return w.take();
}

} // namespace zelv
