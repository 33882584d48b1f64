#pragma once

// What the torrent engine's local API answers, as records: a torrent, its files, its progress,
// and the failure of a call.

#include "base/json.h"
#include "base/zelv_error.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelv {

// Integers of the engine's answers, read leniently: a number truncated toward zero, a text
// parsed (0 when it isn't an integer), anything else 0.
int64_t trevoAsInt(const JsonValue& value);

struct TrevoFile {
    int index = 0;
    QString path;
    QString fileName;
    int64_t length = 0;

    // Throws JsonFormatError for a text or array field of another type.
    static TrevoFile fromJson(int index, const JsonObject& json);
};

struct TrevoTorrent {
    int64_t id = 0;
    QString infoHash;
    QString name;
    QString outputFolder;
    QList<TrevoFile> files;

    static TrevoTorrent fromDetailsJson(const JsonObject& json);
    static TrevoTorrent fromAddJson(const JsonObject& json);
};

struct TrevoStats {
    QString state;
    int64_t progressBytes = 0;
    int64_t totalBytes = 0;
    bool finished = false;
    std::optional<QString> error;
    QList<int64_t> fileProgress;

    double progress() const;
    bool isError() const;

    static TrevoStats fromJson(const JsonObject& json);
};

// An answer outside 200..299.
class TrevoApiException : public ZelvError {
public:
    TrevoApiException(int status, const QString& path, const QString& body);
    int status() const { return m_status; }
    const QString& path() const { return m_path; }
    const QString& body() const { return m_body; }

private:
    int m_status;
    QString m_path;
    QString m_body;
};

} // namespace zelv
