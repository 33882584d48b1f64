/*
 * Picks one control set from two host checks and gives QML its name as a string.
 */
#include "ui/screens/player/player_control_set.h"

#include "foundation/host/tv_platform.h"
#include "foundation/host/zelv_host.h"

namespace zelv {

PlayerControlSet playerControlSet() {
    // Asked first, so a host that passes both checks gets the simple set.
    if (ZelvHost::isSmartTvOs()) return PlayerControlSet::simpleTv;
    if (TvPlatform::isTvShell()) return PlayerControlSet::tvRemote;
    return PlayerControlSet::gesture;
}

QString PlayerControlSets::choice() const {
    switch (playerControlSet()) {
    case PlayerControlSet::tvRemote:
        return QStringLiteral("tvRemote");
    case PlayerControlSet::simpleTv:
        return QStringLiteral("simpleTv");
    case PlayerControlSet::gesture:
        break;
    }
    return QStringLiteral("gesture");
}

} // namespace zelv
