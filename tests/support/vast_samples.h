#pragma once

// Ad answers of a chosen size, shaped like a real server's: a VAST pod of linear ads, each with
// two media files, seven tracking events, a click-through, an icon and a companion; and a VMAP
// whose breaks each name an ad tag. The ad bench parses them and the parser's tests read them.

#include <QString>

namespace zelv::test {

QString vastPodSample(int ads);
QString vmapSample(int breaks);

} // namespace zelv::test
