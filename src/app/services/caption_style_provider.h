#pragma once

// What the application shell uses of the caption style of the active profile, until the
// settings subsystem provides it.

#include "foundation/async/change_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace zelv {

class CaptionStyleProvider : public ChangeNotifier {
    Q_OBJECT

public:
    using ChangeNotifier::ChangeNotifier;

    virtual QCoro::Task<> bindProfile(QString profileId) = 0;
    // Reads the caption settings and custom fonts again (after a profile sync changed them).
    virtual QCoro::Task<> reloadFromStore() = 0;
    virtual void dispose() = 0;
};

class NullCaptionStyleProvider final : public CaptionStyleProvider {
    Q_OBJECT

public:
    QCoro::Task<> bindProfile(QString) override { co_return; }
    QCoro::Task<> reloadFromStore() override { co_return; }
    void dispose() override { disposeNotifier(); }
};

} // namespace zelv
