#pragma once

// Stored data that can't be decoded is kept: before anything may overwrite it, its bytes are
// copied aside under "<name>.damaged-<time>" (a file beside the file, or a preference key
// beside the key), and the damage is reported.

#include "base/date_time.h"

#include <QString>
#include <QStringView>

#include <functional>

namespace zelv {

// "20240501T102030Z": the UTC time of the copy, safe in file names and keys.
QString damagedStamp(const DateTime& when);
// name + ".damaged-" + stamp.
QString damagedCopyName(QStringView name, const DateTime& when);
inline constexpr QStringView kDamagedInfix = u".damaged-";

// Receives every damage report (logged as a warning as well). Start-up may route it to the
// screen that tells the user; tests look at it.
using DamageListener = std::function<void(const QString& what, const QString& copiedTo)>;
void setDamageListener(DamageListener listener);
void reportDamage(const QString& what, const QString& copiedTo, const QString& reason);

} // namespace zelv
