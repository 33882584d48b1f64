/*
 * Picks the screen corner for the mini player by scoring how many square pixels each candidate
 * rectangle would cover of the focused element. The choosing function builds each candidate with
 * the placement function, so the corner it judges and the rectangle a caller later asks for agree
 * as long as both get the same player, host and margin. Nothing is kept between calls, and
 * coordinates are relative to the host's top left.
 */
#include "services/app_services/tv_mini_player_corner.h"

#include <limits>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

// Rectangles that don't meet intersect to an empty one, which counts as 0 here.
double area(const QRectF& r) {
    return r.isEmpty() ? 0.0 : r.width() * r.height();
}

// The order of preference: the search stops at the first free corner, so reordering this changes
// the result.
constexpr TvMiniPlayerCorner kOrder[] = {TvMiniPlayerCorner::bottomRight, TvMiniPlayerCorner::bottomLeft,
                                         TvMiniPlayerCorner::topRight, TvMiniPlayerCorner::topLeft};

} // namespace

QString toName(TvMiniPlayerCorner corner) {
    switch (corner) {
    case TvMiniPlayerCorner::bottomRight:
        return u"bottomRight"_s;
    case TvMiniPlayerCorner::bottomLeft:
        return u"bottomLeft"_s;
    case TvMiniPlayerCorner::topRight:
        return u"topRight"_s;
    case TvMiniPlayerCorner::topLeft:
        return u"topLeft"_s;
    }
    // Reached only by a value outside the enum, which yields a null string.
    return {};
}

QRectF tvMiniPlayerRectAt(TvMiniPlayerCorner corner, QSizeF player, QSizeF host, double margin) {
    const bool right = corner == TvMiniPlayerCorner::bottomRight || corner == TvMiniPlayerCorner::topRight;
    const bool bottom = corner == TvMiniPlayerCorner::bottomRight || corner == TvMiniPlayerCorner::bottomLeft;
    // With a host 1920 wide, a player 480 wide and a margin of 32, a right corner starts at 1920 -
    // 32 - 480 = 1408 and a left one at 32.
    const double x = right ? host.width() - margin - player.width() : margin;
    const double y = bottom ? host.height() - margin - player.height() : margin;
    return QRectF(x, y, player.width(), player.height());
}

TvMiniPlayerCorner tvMiniPlayerCornerForFocus(QRectF focus, QSizeF player, QSizeF host, double margin) {
    if (player.width() <= 0 || player.height() <= 0 || host.width() <= 0 || host.height() <= 0 ||
        focus.width() <= 0 || focus.height() <= 0)
        return TvMiniPlayerCorner::bottomRight;
    const QRectF hostRect(QPointF(0, 0), host);
    // The focus is clipped first, so parts outside the host don't count. In a 1920 x 1080 host the
    // limit is 829440, which a visible focus of 1200 x 700 (840000) exceeds.
    if (area(focus.intersected(hostRect)) > 0.4 * area(hostRect)) return TvMiniPlayerCorner::bottomRight;
    TvMiniPlayerCorner best = TvMiniPlayerCorner::bottomRight;
    double least = std::numeric_limits<double>::infinity();
    for (TvMiniPlayerCorner corner : kOrder) {
        const double overlap = area(tvMiniPlayerRectAt(corner, player, host, margin).intersected(focus));
        // A focus at (1400, 700) sized 400 x 200 covers 392 x 122 of a 480 x 270 player at bottom
        // right, so the loop moves on and returns bottom left, where the overlap is 0.
        if (overlap < 1.0) return corner;
        if (overlap < least) {
            least = overlap;
            best = corner;
        }
    }
    return best;
}

} // namespace zelv
