/*
 * Keeps one profile's parental settings in two places: ordinary values in the shared preference
 * store, the PIN's hash record in the secret store. The preference methods first await prefs(),
 * which fetches the process-wide store on first use, and then work on a key scoped to the profile.
 * The PIN methods bypass that store and leave hashing and checking to PinHash. Loaders replace an
 * absent value, or one of another kind, with a default.
 */
#include "storage/stores/parental_controls_store.h"

#include "base/json.h"
#include "foundation/files/file_id.h"
#include "storage/stores/pin_hash.h"

namespace zelv {

ParentalControlsStore::ParentalControlsStore(QString profileId)
    : m_profileId(std::move(profileId)), m_secrets(SecretStore::instance()) {
    // Checks the member because the parameter has already been moved from. key() relies on this
    // check and does not repeat it.
    requireSafeFileId(m_profileId);
}

QString ParentalControlsStore::pinKey(const QString& profileId) {
    // Callable without an instance, so the constructor's check can't be assumed here. The id
    // "default" gives "profile.default.parental_pin_v1".
    requireSafeFileId(profileId);
    return QStringLiteral("profile.") + profileId + QStringLiteral(".parental_pin_v1");
}

QString ParentalControlsStore::key(const char16_t* name) const {
    return QStringLiteral("profile.") + m_profileId + u'.' + QString::fromUtf16(name);
}

QCoro::Task<std::shared_ptr<PreferenceStore>> ParentalControlsStore::prefs() {
    if (!m_prefs) {
        // The store obtained here is kept for the life of this object, so a later
        // PreferenceStore::setInstance() has no effect on it.
        m_prefs = co_await PreferenceStore::instance();
    }
    std::shared_ptr<PreferenceStore> store = m_prefs; // QCoro moves from a co_returned lvalue
    co_return store;
}

QCoro::Task<QStringList> ParentalControlsStore::loadHiddenSourceIds() {
    auto store = co_await prefs();
    co_return store->getStringList(key(u"hidden_source_ids")).value_or(QStringList{});
}

QCoro::Task<> ParentalControlsStore::saveHiddenSourceIds(QStringList ids) {
    auto store = co_await prefs();
    co_await store->setStringList(key(u"hidden_source_ids"), std::move(ids));
}

QCoro::Task<QStringList> ParentalControlsStore::loadHiddenLiveCategoryIds() {
    auto store = co_await prefs();
    co_return store->getStringList(key(u"hidden_live_category_ids")).value_or(QStringList{});
}

QCoro::Task<> ParentalControlsStore::saveHiddenLiveCategoryIds(QStringList ids) {
    auto store = co_await prefs();
    co_await store->setStringList(key(u"hidden_live_category_ids"), std::move(ids));
}

QCoro::Task<QMap<QString, QString>> ParentalControlsStore::loadHiddenLiveCategoryNames() {
    auto store = co_await prefs();
    // A missing key and a value that is not text both end up as the empty string, and so as the
    // empty map.
    const QString text = store->getString(key(u"hidden_live_category_names")).value_or(QString());
    QMap<QString, QString> out;
    if (text.isEmpty()) co_return out;
    const QByteArray utf8 = text.toUtf8();
    // The view only borrows the bytes of utf8, so that array must outlive the parse.
    auto doc = JsonDocument::tryParse(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (!doc || !doc->root().isObject()) co_return out;
    const JsonObject obj = doc->root().toObject();
    // Entries are judged one by one: {"7":"News","8":3} gives just 7 with "News", and the entry
    // with a number is skipped.
    for (const auto& m : obj.members())
        if (m.value.isString())
            out.insert(QString::fromUtf8(m.key.data(), qsizetype(m.key.size())), m.value.toString());
    co_return out;
}

QCoro::Task<> ParentalControlsStore::saveHiddenLiveCategoryNames(QMap<QString, QString> names) {
    auto store = co_await prefs();
    if (names.isEmpty()) {
        // The loader gives the empty map for an absent key, so removing it reads back as the same
        // value.
        co_await store->remove(key(u"hidden_live_category_names"));
        co_return;
    }
    JsonWriter w;
    w.beginObject();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        w.key(it.key()).value(it.value());
    w.endObject();
    co_await store->setString(key(u"hidden_live_category_names"), QString::fromStdString(w.take()));
}

QCoro::Task<bool> ParentalControlsStore::loadHideSourceAdult() {
    auto store = co_await prefs();
    // Hiding stays on unless false was stored explicitly.
    co_return store->getBool(key(u"parental_hide_source_adult")).value_or(true);
}

QCoro::Task<> ParentalControlsStore::saveHideSourceAdult(bool value) {
    auto store = co_await prefs();
    co_await store->setBool(key(u"parental_hide_source_adult"), value);
}

QCoro::Task<bool> ParentalControlsStore::loadLockOnResume() {
    auto store = co_await prefs();
    co_return store->getBool(key(u"parental_lock_on_resume")).value_or(false);
}

QCoro::Task<> ParentalControlsStore::saveLockOnResume(bool value) {
    auto store = co_await prefs();
    co_await store->setBool(key(u"parental_lock_on_resume"), value);
}

QCoro::Task<bool> ParentalControlsStore::hasPin() {
    const std::optional<QString> record = co_await m_secrets->read(pinKey(m_profileId));
    // An empty record counts as no PIN, as it does in verifyPin(), so the two methods agree.
    co_return record && !record->isEmpty();
}

QCoro::Task<> ParentalControlsStore::setPin(QString pin) {
    // Each call draws a new salt, so setting the same PIN twice stores two different records.
    // Records can't be compared to find out whether the PIN changed.
    const QString record = co_await PinHash::encode(pin);
    co_await m_secrets->write(pinKey(m_profileId), record);
}

QCoro::Task<bool> ParentalControlsStore::verifyPin(QString pin) {
    const std::optional<QString> record = co_await m_secrets->read(pinKey(m_profileId));
    if (!record || record->isEmpty()) co_return false;
    // The shape of the entered PIN is not checked on this path: a text of the wrong length or with
    // letters simply fails to match, without an InvalidPinError.
    co_return co_await PinHash::verify(pin, *record);
}

QCoro::Task<> ParentalControlsStore::clearPin() {
    co_await m_secrets->remove(pinKey(m_profileId));
}

} // namespace zelv
