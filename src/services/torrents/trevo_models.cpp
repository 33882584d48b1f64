/*
 * Turns the engine's JSON answers into plain records. Text and array fields go through strict
 * readers that accept a missing or null field but throw on another type, while integers go through
 * trevoAsInt, which falls back to 0. An add answer takes the same path as a details answer and is
 * then corrected by its outer fields. No state is kept between calls.
 */
#include "services/torrents/trevo_models.h"

#include <algorithm>

namespace zelv {

namespace {

// A missing field, a null and an empty text all come back as an empty string, so a caller that
// must tell them apart has to look at the raw value, as fromAddJson does.
QString textField(const JsonObject& json, std::string_view key) {
    const JsonValue v = json.value(key);
    if (v.isMissingOrNull()) return {};
    if (!v.isString())
        throw JsonFormatError(QStringLiteral("Engine answer: %1 is not a text")
                                  .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    return v.toString();
}

// Nullopt means missing or null; an array that is present but empty comes back as an empty array.
std::optional<JsonArray> arrayField(const JsonObject& json, std::string_view key) {
    const JsonValue v = json.value(key);
    if (v.isMissingOrNull()) return std::nullopt;
    if (!v.isArray())
        throw JsonFormatError(QStringLiteral("Engine answer: %1 is not an array")
                                  .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    return v.toArray();
}

} // namespace

int64_t trevoAsInt(const JsonValue& value) {
    if (value.isNumber()) return value.toInt();
    if (value.isString()) {
        bool ok = false;
        // Surrounding spaces are dropped first: " 42 " gives 42, while "4.5" fails to parse and
        // gives 0.
        const qlonglong n = value.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

TrevoFile TrevoFile::fromJson(int index, const JsonObject& json) {
    TrevoFile f;
    f.index = index;
    QStringList components;
    if (auto array = arrayField(json, "components")) {
        for (const JsonValue& c : *array) {
            const QString text = c.textForm();
            if (!text.isEmpty()) components.append(text);
        }
    }
    const QString name = textField(json, "name").trimmed();
    // Components win over the name: ["Season 1", "a.mkv"] gives "Season 1/a.mkv".
    f.path = components.isEmpty() ? name : components.join(QLatin1Char('/'));
    if (!name.isEmpty()) {
        const qsizetype cut =
            std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
        // Without a separator cut is -1, so mid(0) keeps the whole name.
        f.fileName = name.mid(cut + 1);
    } else {
        f.fileName = f.path;
    }
    f.length = trevoAsInt(json.value("length"));
    return f;
}

TrevoTorrent TrevoTorrent::fromDetailsJson(const JsonObject& json) {
    TrevoTorrent t;
    t.id = trevoAsInt(json.value("id"));
    t.infoHash = textField(json, "info_hash");
    t.name = textField(json, "name").trimmed();
    t.outputFolder = textField(json, "output_folder");
    if (auto files = arrayField(json, "files")) {
        for (qsizetype i = 0; i < files->size(); ++i) {
            const JsonValue v = files->at(i);
            // Pad files (null) keep their place: indexes stay the engine's.
            if (v.isObject()) t.files.append(TrevoFile::fromJson(int(i), v.toObject()));
        }
    }
    return t;
}

TrevoTorrent TrevoTorrent::fromAddJson(const JsonObject& json) {
    const JsonValue details = json.value("details");
    // The torrent may be nested under "details" or be the answer itself; both shapes are read by
    // the same function.
    TrevoTorrent t = details.isObject() ? fromDetailsJson(details.toObject()) : fromDetailsJson(json);
    const JsonValue id = json.value("id");
    // An outer id replaces the nested one; when it is absent the id already read stays.
    t.id = !id.isMissingOrNull() ? trevoAsInt(id) : t.id;
    const QString folder = textField(json, "output_folder");
    // Presence is tested, not emptiness: an empty outer folder still replaces the one from the
    // details.
    if (!json.value("output_folder").isMissingOrNull()) t.outputFolder = folder;
    return t;
}

double TrevoStats::progress() const {
    // Avoids dividing by zero: with no known size the finished flag alone decides between 0 and 1.
    if (totalBytes < 1) return finished ? 1.0 : 0.0;
    return std::clamp(double(progressBytes) / double(totalBytes), 0.0, 1.0);
}

// Either sign is enough: the state "error", or a non-empty error text under another state.
bool TrevoStats::isError() const {
    return state == QLatin1String("error") || (error && !error->isEmpty());
}

TrevoStats TrevoStats::fromJson(const JsonObject& json) {
    TrevoStats s;
    s.state = textField(json, "state");
    s.progressBytes = trevoAsInt(json.value("progress_bytes"));
    s.totalBytes = trevoAsInt(json.value("total_bytes"));
    // Anything but a real boolean counts as not finished.
    s.finished = json.value("finished").isBool() && json.value("finished").toBool();
    const JsonValue error = json.value("error");
    if (!error.isMissingOrNull()) {
        const QString text = textField(json, "error").trimmed();
        s.error = text;
    }
    // An unreadable entry becomes 0 instead of being skipped, so each position still matches the
    // engine's file index, by which waitUntilFileDone reads the list.
    if (auto progress = arrayField(json, "file_progress")) {
        for (const JsonValue& v : *progress)
            s.fileProgress.append(trevoAsInt(v));
    }
    return s;
}

// Only the message is cut at 240 characters; m_body keeps the whole answer, which selectFiles
// searches for a word.
TrevoApiException::TrevoApiException(int status, const QString& path, const QString& body)
    : ZelvError(QStringLiteral("Trevo API %1 %2: %3")
                    .arg(status)
                    .arg(path, body.size() > 240 ? body.left(240) + QStringLiteral("…") : body)),
      m_status(status), m_path(path), m_body(body) {}

} // namespace zelv
