#pragma once

// The operations of themes whose subsystem is not built yet: each logs once per process that it
// is not built, and answers what an idle library answers (nothing to do, empty, false).

#include <QString>
#include <QStringView>

namespace zelv {

// Logs "<member> not built yet" under the theme's tag the first time a member is reached;
// answers true that first time.
bool noteNotBuilt(QStringView theme, QStringView member);

} // namespace zelv
