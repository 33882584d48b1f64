#pragma once

// What the application shell uses of the sports fixtures of the active profile, until the
// sports subsystem provides them.

#include "foundation/async/change_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace zelv {

class SportsProvider : public ChangeNotifier {
    Q_OBJECT

public:
    using ChangeNotifier::ChangeNotifier;

    virtual QCoro::Task<> bootstrap() = 0;
    virtual QCoro::Task<> bindProfile(QString profileId) = 0;
    // Reads the followed leagues again (after a profile sync changed them).
    virtual QCoro::Task<> reloadFromStore() = 0;
    virtual void dispose() = 0;
};

class NullSportsProvider final : public SportsProvider {
    Q_OBJECT

public:
    QCoro::Task<> bootstrap() override { co_return; }
    QCoro::Task<> bindProfile(QString) override { co_return; }
    QCoro::Task<> reloadFromStore() override { co_return; }
    void dispose() override { disposeNotifier(); }
};

} // namespace zelv
