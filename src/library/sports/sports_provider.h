#pragma once

// What the application shell and the sports screen use of the sports fixtures of the active
// profile. The program's state is LibrarySportsProvider; the null one stands in for tests that
// need no fixtures.

#include "foundation/async/change_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantList>

namespace zelv {

class SportsProvider : public ChangeNotifier {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The last refresh's failure; empty when it succeeded.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool hasFollows READ hasFollows NOTIFY changed)
    // Today's fixtures by kick-off: [{league, title, line, channelTitle}] (no channel title: no
    // matched channel).
    Q_PROPERTY(QVariantList fixtures READ fixtures NOTIFY changed)

public:
    using ChangeNotifier::ChangeNotifier;

    virtual QCoro::Task<> bootstrap() = 0;
    virtual QCoro::Task<> bindProfile(QString profileId) = 0;
    // Reads the followed leagues again (after a profile sync changed them).
    virtual QCoro::Task<> reloadFromStore() = 0;
    virtual void dispose() = 0;

    virtual bool loading() const { return false; }
    virtual QString error() const { return {}; }
    virtual bool hasFollows() const { return false; }
    virtual QVariantList fixtures() const { return {}; }
    // Loads today's fixtures; without force nothing happens when nothing changed since the last
    // load that succeeded.
    Q_INVOKABLE virtual void refreshToday(bool force) = 0;
    // Opens the matched channel of a fixture.
    Q_INVOKABLE virtual void watch(int fixture) { Q_UNUSED(fixture); }
};

// No fixture service: every refresh ends with the same error.
class NullSportsProvider final : public SportsProvider {
    Q_OBJECT

public:
    static inline const QString kUnavailable =
        QStringLiteral("Sports fixtures are not available in this build");

    QCoro::Task<> bootstrap() override { co_return; }
    QCoro::Task<> bindProfile(QString) override { co_return; }
    QCoro::Task<> reloadFromStore() override { co_return; }
    void dispose() override { disposeNotifier(); }

    QString error() const override { return m_error; }
    void refreshToday(bool force) override {
        Q_UNUSED(force);
        m_error = kUnavailable;
        ++m_refreshes;
        notifyListeners();
    }
    int refreshes() const { return m_refreshes; }

private:
    QString m_error;
    int m_refreshes = 0;
};

} // namespace zelv
