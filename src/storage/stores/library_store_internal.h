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

inline QString fromUtf8(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

template <typename T> std::string encodeRecordList(const QList<T>& items) {
    JsonWriter writer;
    writer.beginArray();
    for (const T& item : items)
        item.writeJson(writer);
    writer.endArray();
    return writer.take();
}

template <typename T> std::string encodeRecord(const T& record) {
    JsonWriter writer;
    record.writeJson(writer);
    return writer.take();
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
    // The source entries of secure storage that exist or may exist (read with a value, read
    // while the keyring was away, or written), for the sources whose entries are accounted
    // for (loaded, made new, or saved since): only these entries of theirs are ever deleted,
    // so a source without secrets never needs the keyring.
    QSet<QString> sourceSecretKeys;
    QSet<QString> accountedSourceIds;
    // The sources the stored list marks as holding nothing in secure storage.
    QSet<QString> markedWithoutSecrets;
    // Damage fails every load (UnreadableSectionError) instead of giving the default.
    bool strictReads = false;

    QString secureKey(const QString& name) const { return prefix + name; }
};

} // namespace zelv
