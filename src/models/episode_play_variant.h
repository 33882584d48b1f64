#pragma once

// One playable version of an episode: another resolution, language edition or release.

#include "models/header_map.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

// Immutable and implicitly shared; rebuilt through its constructor, no copyWith.
class EpisodePlayVariant {
public:
    struct Data {
        QString id{};      // required
        QString label{};   // required: the version's name as its source gives it
        QString playUrl{}; // required
        std::optional<QString> subtitle{};
        std::optional<QString> resolution{};
        std::optional<QString> videoCodec{};
        std::optional<QString> audioCodec{};
        std::optional<QString> hdr{};
        std::optional<QString> torrentFile{};
        QStringList audioLanguages{};
        QStringList subtitleLanguages{};
        HeaderMap httpHeaders{};
    };

    EpisodePlayVariant();
    explicit EpisodePlayVariant(Data data);

    const Data& data() const { return *d; }
    const QString& id() const { return d->id; }
    const QString& label() const { return d->label; }
    const QString& playUrl() const { return d->playUrl; }
    const std::optional<QString>& subtitle() const { return d->subtitle; }
    const std::optional<QString>& resolution() const { return d->resolution; }
    const std::optional<QString>& videoCodec() const { return d->videoCodec; }
    const std::optional<QString>& audioCodec() const { return d->audioCodec; }
    const std::optional<QString>& hdr() const { return d->hdr; }
    const std::optional<QString>& torrentFile() const { return d->torrentFile; }
    const QStringList& audioLanguages() const { return d->audioLanguages; }
    const QStringList& subtitleLanguages() const { return d->subtitleLanguages; }
    const HeaderMap& httpHeaders() const { return d->httpHeaders; }

    // Label, subtitle, audio and subtitle languages and resolution joined with " · ", each
    // left out when an earlier part already says it; "Version" when nothing is left.
    QString displayLabel() const;

    // id … torrentFile (null when absent), the language arrays, then httpHeaders when not empty.
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // Texts are trimmed and accept a string or null; another type throws JsonFormatError.
    static EpisodePlayVariant fromJson(const JsonObject& obj);

private:
    std::shared_ptr<const Data> d;
};

} // namespace zelv
