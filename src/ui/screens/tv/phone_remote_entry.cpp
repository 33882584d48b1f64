/*
 * Keeps the open flag and the search taker of the phone remote page in one process-wide object
 * used from both C++ and QML. open() stores the taker and raises the flag, deliverSearch() calls
 * the taker, pageClosed() drops the taker alone, and close() drops both. Availability is worked
 * out from UiEnvironment on each read, so its change signal is passed on as changed().
 */
#include "ui/screens/tv/phone_remote_entry.h"

#include "services/pairing/phone_remote.h"
#include "ui/widgets/ui_environment.h"

#include <QJSEngine>

namespace zelv {

PhoneRemoteEntry::PhoneRemoteEntry() {
    connect(&UiEnvironment::instance(), &UiEnvironment::changed, this, &PhoneRemoteEntry::changed);
}

PhoneRemoteEntry& PhoneRemoteEntry::instance() {
    static PhoneRemoteEntry* entry = new PhoneRemoteEntry(); // process lifetime; QML never owns it
    return *entry;
}

PhoneRemoteEntry* PhoneRemoteEntry::create(QQmlEngine*, QJSEngine*) {
    // Keeps the QML engine from deleting the object, which instance() goes on handing out.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

bool PhoneRemoteEntry::entryAvailable() const {
    const UiEnvironment& env = UiEnvironment::instance();
    return phoneRemoteEntryAvailable(env.tvShell(), env.desktopUi());
}

void PhoneRemoteEntry::open(const QJSValue& onSearch) {
    // Runs before the open test, so a second open() swaps the taker, or clears it when given no
    // function, without a signal.
    m_onSearch = onSearch.isCallable() ? onSearch : QJSValue();
    if (m_open) return;
    m_open = true;
    Q_EMIT changed();
}

bool PhoneRemoteEntry::takesSearch() const {
    return m_onSearch.isCallable();
}

void PhoneRemoteEntry::deliverSearch(const QString& text) {
    if (!m_onSearch.isCallable()) return;
    // A copy: the taker may open the page again and replace itself.
    QJSValue taker = m_onSearch;
    taker.call({QJSValue(text)});
}

void PhoneRemoteEntry::pageClosed() {
    m_onSearch = QJSValue();
}

void PhoneRemoteEntry::close() {
    m_onSearch = QJSValue();
    if (!m_open) return;
    m_open = false;
    Q_EMIT changed();
    Q_EMIT closed();
}

} // namespace zelv
