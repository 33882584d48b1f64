#pragma once

// Stored data that can't be decoded is kept: before anything may overwrite it, its bytes are
// copied aside under "<name>.damaged-<time>" (a file beside the file, or a preference key
// beside the key), and the damage is reported.

#include "base/date_time.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <initializer_list>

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

// Copies a damaged file aside as "<path>.damaged-<stamp>" (0600), holding the
// file's write lock, and each companion "<path><suffix>" that exists as "<copy><suffix>" (best
// effort). Reports nothing. The copy's path; empty when one of that name exists or the copy failed.
QString copyDamagedFile(const QString& path, const DateTime& when,
                        std::initializer_list<QStringView> companionSuffixes = {});
// The same, then reports the damage (with an empty copy when it failed). Blocking: call it
// where the file is read.
QString keepDamagedFile(const QString& path, const QString& reason, const Clock& clock = Clock::system());

} // namespace zelv
