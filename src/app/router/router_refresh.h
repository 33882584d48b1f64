#pragma once

// Tells the router to re-run its redirect when the library finishes loading or onboarding
// completes. The library notifies very often while it loads and syncs; only changes of those
// two flags pass.

#include "foundation/async/change_notifier.h"

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace zelv {

struct RouterFlags {
    bool loading = false;
    bool onboarded = false;
    bool operator==(const RouterFlags&) const = default;
};

class RouterRefresh : public QObject {
    Q_OBJECT

public:
    using FlagsReader = std::function<RouterFlags()>;
    explicit RouterRefresh(QObject* parent = nullptr) : QObject(parent) {}

    // Follows a new library (a profile switch): takes its flags and notifies once.
    void attach(ChangeNotifier* library, FlagsReader flags);
    void detach();

Q_SIGNALS:
    void refreshNeeded();

private:
    void onLibrary();

    QMetaObject::Connection m_connection;
    FlagsReader m_flags;
    RouterFlags m_last;
};

} // namespace zelv
