/*
 * Connects QML to the library's parental lock. bind() follows the lock of the current library and
 * refresh() passes its changes on; the getters read the lock at each call and keep no copy. PIN
 * and group operations run as tasks in m_scope and report through a JavaScript callback by way of
 * answer(). After a wait they test a liveness token before touching the view again. PinRules
 * offers the check of a PIN's shape by itself.
 */
#include "ui/widgets/parental_unlock.h"

#include "foundation/diagnostics/zelv_log.h"
#include "foundation/network/proxy_errors.h"
#include "ingest/rules/display_name_cleaning.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/live/live_categories.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "services/app_services/parental_lock_provider.h"
#include "storage/stores/pin_hash.h"
#include "ui/widgets/ui_localization.h"

#include <QHash>
#include <QJSEngine>
#include <QtQml/qqml.h>

#include <algorithm>

namespace zelv {

namespace {

const AppLocalizations& l10n() {
    return uiLocalization().catalogue();
}

QString failureText(const std::exception_ptr& error) {
    return describeCaughtError(error, l10n().proxyHandshakeFailed());
}

} // namespace

ParentalLockView::ParentalLockView(QObject* parent) : QObject(parent) {}

ParentalLockView::~ParentalLockView() {
    // From here on answer() refuses to call back, since it tests whether the scope is disposed.
    m_scope.dispose();
    disconnect(m_lockConnection);
}

void ParentalLockView::setLibrary(LibraryProvider* library) {
    if (m_library == library) return;
    m_library = library;
    bind();
    Q_EMIT libraryChanged();
}

ParentalLockProvider* ParentalLockView::lock() const {
    return m_lock.get();
}

void ParentalLockView::bind() {
    // The view shares ownership of the lock, so m_lock stays valid until bind() replaces it, even
    // if the library lets go of its own reference.
    std::shared_ptr<ParentalLockProvider> next = m_library ? m_library->sources().parentalLock : nullptr;
    if (next != m_lock) {
        // Dropped before m_lock changes; a former lock that something else keeps alive would
        // otherwise go on calling refresh() here.
        disconnect(m_lockConnection);
        m_lock = std::move(next);
        if (m_lock)
            m_lockConnection = connect(m_lock.get(), &ChangeNotifier::changed, this, [this] { refresh(); });
    }
    refresh();
}

// changed() goes out on each notice, because there are no stored values to compare with.
// coversChanged() goes out only when the cover flips, which is what m_covers is kept for.
void ParentalLockView::refresh() {
    Q_EMIT changed();
    const bool covering = covers();
    if (covering != m_covers) {
        m_covers = covering;
        Q_EMIT coversChanged();
    }
    if (loaded() && !m_waitingGates.isEmpty()) {
        // The list is emptied before the callbacks run. One that calls gate() again or sets off
        // another refresh() then neither gets a second answer nor alters the list being walked.
        const QList<QJSValue> waiting = std::exchange(m_waitingGates, {});
        for (const QJSValue& done : waiting)
            answer(done, {QJSValue(open() ? QStringLiteral("pass") : QStringLiteral("ask"))});
    }
}

bool ParentalLockView::loaded() const {
    return m_lock && m_lock->loaded();
}
bool ParentalLockView::hasPin() const {
    return m_lock && m_lock->hasPin();
}
// Open means that no PIN has to be asked for: none is set, or the session is unlocked. It is false
// until the lock has loaded, because before that a missing PIN proves nothing.
bool ParentalLockView::open() const {
    return loaded() && (!m_lock->hasPin() || m_lock->unlocked());
}
bool ParentalLockView::lockOnResume() const {
    return m_lock && m_lock->lockOnResume();
}
// With no lock this reads true, so the hiding counts as on until a lock says otherwise.
bool ParentalLockView::hideSourceAdult() const {
    return !m_lock || m_lock->hideSourceAdult();
}
int ParentalLockView::hiddenSourceCount() const {
    return m_lock ? int(m_lock->hiddenSourceIds().size()) : 0;
}
int ParentalLockView::hiddenGroupCount() const {
    return m_lock ? int(m_lock->hiddenLiveCategoryIds().size()) : 0;
}
QStringList ParentalLockView::hiddenSourceIds() const {
    return m_lock ? m_lock->hiddenSourceIds() : QStringList{};
}
QStringList ParentalLockView::hiddenGroupIds() const {
    return m_lock ? m_lock->hiddenLiveCategoryIds() : QStringList{};
}
// All four conditions must hold. A loaded lock with a PIN and lock on resume covers the view while
// locked; after unlocking, or with lock on resume off, it does not.
bool ParentalLockView::covers() const {
    return loaded() && m_lock->hasPin() && m_lock->lockOnResume() && !m_lock->unlocked();
}

void ParentalLockView::answer(const QJSValue& done, const QJSValueList& args) {
    // A callback that was left out arrives as undefined, which is not callable, and is skipped.
    if (m_scope.isDisposed() || !done.isCallable()) return;
    QJSValue(done).call(args);
}

// Starts an operation that answers (ok, message). The task answers for itself when it completes;
// if it throws first, the handler here answers false with the error's text.
void ParentalLockView::run(QCoro::Task<> task, const QJSValue& done) {
    LivenessToken alive = m_scope.token();
    m_scope.start(std::move(task), [this, alive, done](std::exception_ptr error) {
        if (!alive) return;
        answer(done, {QJSValue(false), QJSValue(failureText(error))});
    });
}

// Answers "pass" or "ask". While the lock is still loading, the callback waits in m_waitingGates
// and refresh() answers it later, so the caller is not told to ask for a PIN that may not exist.
void ParentalLockView::gate(const QJSValue& done) {
    if (!m_lock) {
        // No library yet: nothing can be managed.
        answer(done, {QJSValue(QStringLiteral("ask"))});
        return;
    }
    if (!loaded()) {
        m_waitingGates.append(done);
        return;
    }
    answer(done, {QJSValue(open() ? QStringLiteral("pass") : QStringLiteral("ask"))});
}

void ParentalLockView::unlock(const QString& pin, const QJSValue& done) {
    run(runUnlock(pin, done), done);
}

QCoro::Task<> ParentalLockView::runUnlock(QString pin, QJSValue done) {
    LivenessToken alive = m_scope.token();
    // The local pointer keeps this lock alive across the wait, even if bind() swaps m_lock
    // meanwhile.
    std::shared_ptr<ParentalLockProvider> lock = m_lock;
    // Thrown before any answer, so the handler in run() delivers this text with false.
    if (!lock) throw ZelvError(l10n().parentalPinIncorrect());
    const bool ok = co_await lock->unlock(pin);
    if (!alive) co_return;
    answer(done, {QJSValue(ok), QJSValue(ok ? QString() : l10n().parentalPinIncorrect())});
}

// Answers (pin, empty) when the new PIN may be used and (empty, message) when not, which is why it
// has its own error handler and does not use run(). Nothing is stored here; that takes a setPin()
// call.
void ParentalLockView::checkNewPin(const QString& current, const QString& pin, const QString& confirm,
                                   bool requireCurrent, const QJSValue& done) {
    LivenessToken alive = m_scope.token();
    m_scope.start(runCheckNewPin(current, pin, confirm, requireCurrent, done),
                  [this, alive, done](std::exception_ptr error) {
                      if (!alive) return;
                      answer(done, {QJSValue(QString()), QJSValue(failureText(error))});
                  });
}

QCoro::Task<> ParentalLockView::runCheckNewPin(QString current, QString pin, QString confirm,
                                               bool requireCurrent, QJSValue done) {
    LivenessToken alive = m_scope.token();
    // Both entries are trimmed before they are compared, so "1234 " and " 1234" match and 1234
    // goes on to the later checks.
    const QString next = pin.trimmed();
    if (next != confirm.trimmed()) {
        answer(done, {QJSValue(QString()), QJSValue(l10n().parentalPinMismatch())});
        co_return;
    }
    if (requireCurrent) {
        std::shared_ptr<ParentalLockProvider> lock = m_lock;
        // Stays false when there is no lock, so a required current PIN is then reported as
        // incorrect.
        bool ok = false;
        if (lock) ok = co_await lock->verifyOnly(current);
        if (!alive) co_return;
        if (!ok) {
            answer(done, {QJSValue(QString()), QJSValue(l10n().parentalPinIncorrect())});
            co_return;
        }
    }
    // Throws on a wrong shape, which skips the answer below; the handler in checkNewPin() then
    // reports the message.
    PinHash::assertShape(next);
    answer(done, {QJSValue(next), QJSValue(QString())});
}

void ParentalLockView::setPin(const QString& pin, const QJSValue& done) {
    run(runSetPin(pin, done), done);
}

QCoro::Task<> ParentalLockView::runSetPin(QString pin, QJSValue done) {
    LivenessToken alive = m_scope.token();
    std::shared_ptr<ParentalLockProvider> lock = m_lock;
    if (!lock) throw ZelvError(QStringLiteral("No library"));
    // There is no result to test: a failure arrives as an exception and reaches the callback
    // through run().
    co_await lock->setPin(pin);
    if (!alive) co_return;
    answer(done, {QJSValue(true), QJSValue(QString())});
}

void ParentalLockView::clearPin(const QString& currentPin, const QJSValue& done) {
    run(runClearPin(currentPin, done), done);
}

QCoro::Task<> ParentalLockView::runClearPin(QString pin, QJSValue done) {
    LivenessToken alive = m_scope.token();
    std::shared_ptr<ParentalLockProvider> lock = m_lock;
    // Without a lock this stays false and gives the same message as a refused PIN.
    bool ok = false;
    if (lock) ok = co_await lock->clearPin(pin);
    if (!alive) co_return;
    answer(done, {QJSValue(ok), QJSValue(ok ? QString() : l10n().parentalPinIncorrect())});
}

void ParentalLockView::setLockOnResume(bool value) {
    // No callback here: the new value shows once the lock notifies and refresh() runs.
    if (m_lock) m_scope.start(m_lock->setLockOnResume(value));
}

void ParentalLockView::setHideSourceAdult(bool value) {
    if (m_lock) m_scope.start(m_lock->setHideSourceAdult(value));
}

void ParentalLockView::lockNow() {
    if (m_lock) m_lock->lockSession();
}

QVariantList ParentalLockView::sourceChoices() const {
    if (!m_library) return {};
    QList<IptvSource> sources = m_library->sources().sources();
    // Sorts the local list, ignoring case. The sort is stable, so sources whose names differ only
    // in case keep the library's order.
    std::stable_sort(sources.begin(), sources.end(), [](const IptvSource& a, const IptvSource& b) {
        return a.name().toLower() < b.name().toLower();
    });
    QVariantList out;
    for (const IptvSource& s : sources)
        out.append(QVariantMap{{QStringLiteral("id"), s.id()},
                               {QStringLiteral("name"), s.name()},
                               {QStringLiteral("type"), toName(s.type())}});
    return out;
}

bool ParentalLockView::isSourceHidden(const QString& sourceId) const {
    return hiddenSourceIds().contains(sourceId.trimmed());
}

void ParentalLockView::toggleHiddenSource(const QString& sourceId) {
    if (m_lock) m_scope.start(m_lock->toggleHiddenSourceId(sourceId));
}

// Finds the live category for each group name, in the order of the names. A name without a
// category still gets an entry with the name as its id, so it can be listed and toggled. Names
// News and Kids with only a News category give that category, then a new one with id "Kids". When
// there are no names at all, the result is the live categories sorted by name.
QList<IptvCategory> ParentalLockView::groupCandidates(const QStringList& groupNames,
                                                      const QList<IptvCategory>& categories) {
    QHash<QString, IptvCategory> byName;
    QList<IptvCategory> live;
    for (const IptvCategory& c : categories) {
        if (c.kind() != IptvCategoryKind::live) continue;
        // insert() replaces an earlier entry, so of several live categories with the same name the
        // last one is matched.
        byName.insert(c.name(), c);
        live.append(c);
    }
    QList<IptvCategory> out;
    for (const QString& name : groupNames) {
        const auto it = byName.constFind(name);
        if (it != byName.constEnd())
            out.append(*it);
        else
            out.append(IptvCategory({.id = name, .name = name, .kind = IptvCategoryKind::live}));
    }
    if (!out.isEmpty()) return out;
    std::stable_sort(live.begin(), live.end(), [](const IptvCategory& a, const IptvCategory& b) {
        return a.name().toLower() < b.name().toLower();
    });
    return live;
}

void ParentalLockView::groupChoices(const QJSValue& done) {
    LivenessToken alive = m_scope.token();
    m_scope.start(runGroupChoices(done), [this, alive, done](std::exception_ptr error) {
        ZelvLog::w(QStringLiteral("parental"), QStringLiteral("live groups failed"), failureText(error));
        // Null marks the failure, which lets the caller tell it from an empty list of groups.
        if (alive) answer(done, {QJSValue(QJSValue::NullValue)});
    });
}

QCoro::Task<> ParentalLockView::runGroupChoices(QJSValue done) {
    LivenessToken alive = m_scope.token();
    QPointer<LibraryProvider> library = m_library;
    if (!library) co_return;
    const QStringList names = co_await library->live().categories().liveGroupNames();
    if (!alive || !library) co_return;
    // Kept because toggleHiddenGroup() takes an index into this list, and the rows below follow
    // its order. A later load replaces it, so indices from an earlier answer no longer hold.
    m_groups = groupCandidates(names, library->live().categories().list());
    QVariantList rows;
    for (const IptvCategory& c : m_groups)
        rows.append(QVariantMap{{QStringLiteral("id"), c.id()},
                                {QStringLiteral("title"), cleanIptvDisplayName(c.name())},
                                {QStringLiteral("subtitle"), c.sourceId().value_or(c.id())}});
    // qjsEngine() returns null for an object no engine knows; the callback then gets undefined in
    // place of the array.
    QJSEngine* engine = qjsEngine(this);
    answer(done, {engine ? engine->toScriptValue(rows) : QJSValue()});
}

bool ParentalLockView::isGroupHidden(const QString& categoryId) const {
    return hiddenGroupIds().contains(categoryId);
}

void ParentalLockView::toggleHiddenGroup(int index) {
    // m_groups is empty until a group load has filled it, so before that any index is refused.
    if (!m_lock || index < 0 || index >= m_groups.size()) return;
    m_scope.start(m_lock->toggleHiddenLiveCategory(m_groups.at(index)));
}

} // namespace zelv

namespace zelv {

// An empty result means the shape is accepted. The PIN is trimmed as in runCheckNewPin(), so both
// judge the same text.
QString PinRules::shapeError(const QString& pin) const {
    try {
        PinHash::assertShape(pin.trimmed());
        return {};
    } catch (const InvalidPinError& e) {
        return e.message();
    }
}

} // namespace zelv
