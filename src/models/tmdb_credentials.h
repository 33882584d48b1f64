#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace zelv {

class JsonObject;
class JsonWriter;

// The user's TMDB API key (a secret). The empty record stands for TMDB not being set up.
class TmdbCredentials {
public:
    TmdbCredentials() = default;
    explicit TmdbCredentials(QString apiKey) : m_apiKey(std::move(apiKey)) {}

    const QString& apiKey() const { return m_apiKey; }
    // The key, trimmed, is not empty.
    bool isConfigured() const;
    QStringList secretTexts() const;

    // {"apiKey": …}
    void writeJson(JsonWriter& w) const;
    std::string toJson() const;
    // "apiKey" a string or null (null gives empty); another type throws JsonFormatError.
    static TmdbCredentials fromJson(const JsonObject& o);

private:
    QString m_apiKey;
};

} // namespace zelv
