#pragma once

// Helpers shared by the library store's section files.

#include "base/json.h"
#include "base/log_hook.h"
#include "storage/stores/library_store.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace zelv {

namespace library_store_detail {

inline QString fromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

template <typename T> std::string encodeRecordList(const QList<T>& items) {
    JsonWriter w;
    w.beginArray();
    for (const T& item : items)
        item.writeJson(w);
    w.endArray();
    return w.take();
}

template <typename T> std::string encodeRecord(const T& record) {
    JsonWriter w;
    record.writeJson(w);
    return w.take();
}

// The document, or nullopt with the reason.
std::optional<JsonDocument> parseText(const QString& text, QString* reason);

} // namespace library_store_detail

struct LibraryStore::Frame {
    QString profileId;
    QString prefix;
    const Clock* clock = nullptr;
    std::shared_ptr<PreferenceStore> prefs;
    std::optional<ScopedPrefs> scoped;
    SharedTask<ScopedPrefs> pending;
    std::shared_ptr<SecretStore> secrets;
    // Sources whose secrets could not be read (keyring unavailable): a save must not delete
    // their entries on the strength of that load.
    QSet<QString> unreadableSecretSourceIds;
};

template <typename R> QCoro::Task<R> LibraryStore::loadRecordOr(QString name, R fallback) {
    ScopedPrefs p = co_await ensurePrefs();
    const std::optional<QString> text = p.getString(name);
    if (!text || text->isEmpty()) co_return fallback;
    QString reason;
    if (auto doc = library_store_detail::parseText(*text, &reason)) {
        const JsonValue root = doc->root();
        if (!root.isObject()) {
            reason = QStringLiteral("not a JSON object");
        } else {
            try {
                co_return R::fromJson(root.toObject());
            } catch (const JsonFormatError& e) {
                reason = e.message();
            }
        }
    }
    co_await keepDamaged(p, name, *text, reason);
    co_return fallback;
}

template <typename R>
QCoro::Task<R> LibraryStore::loadSecretRecord(QString name, R fallback, bool strict,
                                              std::function<void(const R&)> onLoaded) {
    const std::optional<QString> text = co_await m_frame->secrets->read(secureKey(name));
    if (!text) co_return fallback;
    if (text->isEmpty() && !strict) co_return fallback;
    QString reason;
    if (auto doc = library_store_detail::parseText(*text, &reason)) {
        const JsonValue root = doc->root();
        if (!root.isObject()) {
            reason = QStringLiteral("not a JSON object");
        } else {
            try {
                R record = R::fromJson(root.toObject());
                if (onLoaded) onLoaded(record);
                co_return record;
            } catch (const JsonFormatError& e) {
                reason = e.message();
            }
        }
    }
    reportDamagedSecret(name, reason);
    if (strict)
        throw UnreadableSectionError(QStringLiteral("Stored ") + name + QStringLiteral(" can't be read: ") +
                                     reason);
    co_return fallback;
}

} // namespace zelv
