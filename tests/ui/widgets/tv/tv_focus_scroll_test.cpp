/*
 * Checks the arithmetic that brings a focused element into view with a bit of its neighbour
 * showing. The three functions form a chain: a peek size from element and viewport, the element's
 * rectangle widened by that peek, and the scroll offset that reveals the widened span. They are
 * plain functions of their arguments, so tables of numbers cover them.
 */
#include "ui/widgets/tv/tv_focus_scroll.h"

#include <gtest/gtest.h>

namespace zelv {
namespace {

using P = RevealPolicy;
using A = AxisDirection;

TEST(TvFocusScroll, PeekSize) {
    struct Case {
        double object, viewport, peek;
    } const cases[] = {
        {0, 1000, 0},     // zero-width element
        {200, 0, 0},      // zero-extent viewport
        {200, 1000, 210}, // its width plus 10
        {400, 1000, 350}, // capped at 0.35 of the viewport
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(tvPeekFor(c.object, c.viewport), c.peek) << c.object << " in " << c.viewport;
}

TEST(TvFocusScroll, PeekRevealRect) {
    // The element spans 100 to 300. A peek of 210 at the end widens it to 410 from the same left
    // edge; at the start the left edge moves to 100 - 210 = -110.
    const QRectF r(100, 0, 200, 50);
    // Under the explicit policy the alignment picks the side: 0.5 adds the 50 at the end, 0.2 puts
    // it before the start. A peek of 0 returns the rectangle unchanged.
    struct Case {
        P policy;
        A axis;
        double alignment, peek;
        QRectF expected;
    } const cases[] = {
        {P::KeepVisibleAtEnd, A::Right, 1.0, 210, QRectF(100, 0, 410, 50)},
        {P::KeepVisibleAtStart, A::Right, 1.0, 210, QRectF(-110, 0, 410, 50)},
        {P::Explicit, A::Right, 0.5, 50, QRectF(100, 0, 250, 50)},
        {P::Explicit, A::Right, 0.2, 50, QRectF(50, 0, 250, 50)},
        // Reversed axis: the policies swap, and so does the side.
        {P::KeepVisibleAtEnd, A::Left, 1.0, 210, QRectF(100, 0, 410, 50)},
        {P::KeepVisibleAtStart, A::Left, 1.0, 210, QRectF(-110, 0, 410, 50)},
        {P::KeepVisibleAtEnd, A::Right, 1.0, 0, r},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvPeekRevealRect(r, c.policy, c.axis, c.alignment, c.peek), c.expected)
            << int(c.policy) << " " << int(c.axis);
}

TEST(TvFocusScroll, RevealOffset) {
    // Keeping the end visible needs an offset of at least end - viewport: 1210 - 1000 = 210. For a
    // span ending at 500 that is -500, so the current 0 or 300 stays. Keeping the start visible
    // needs an offset of at most start, so 400 drops to 200. Results stay within minOff and
    // maxOff, which turns -110 into 0.
    struct Case {
        const char* name;
        double start, end, viewport, current, minOff, maxOff;
        P policy;
        A axis;
        double alignment, expected;
    } const cases[] = {
        {"end: scrolls on to show the end", 900, 1210, 1000, 0, 0, 5000, P::KeepVisibleAtEnd, A::Right, 1,
         210},
        {"end: already in sight stays", 100, 500, 1000, 0, 0, 5000, P::KeepVisibleAtEnd, A::Right, 1, 0},
        {"end: never scrolls back", 100, 500, 1000, 300, 0, 5000, P::KeepVisibleAtEnd, A::Right, 1, 300},
        {"start: scrolls back", 200, 500, 1000, 400, 0, 5000, P::KeepVisibleAtStart, A::Right, 1, 200},
        {"start: never scrolls on", 1500, 1800, 1000, 400, 0, 5000, P::KeepVisibleAtStart, A::Right, 1, 400},
        {"explicit without alignment: trailing edge", 1000, 1200, 1000, 0, 0, 5000, P::Explicit, A::Right, 1,
         200},
        {"explicit at 0: leading edge", 1000, 1200, 1000, 0, 0, 5000, P::Explicit, A::Right, 0, 1000},
        {"list end: no peek space beyond", 4800, 5210, 1000, 3000, 0, 4210, P::KeepVisibleAtEnd, A::Right, 1,
         4210},
        {"list start: clamped at 0", -110, 200, 1000, 50, 0, 4000, P::KeepVisibleAtStart, A::Right, 1, 0},
        {"reversed: end acts as start", 200, 500, 1000, 400, 0, 5000, P::KeepVisibleAtEnd, A::Left, 1, 200},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(tvRevealOffset(c.start, c.end, c.viewport, c.current, c.minOff, c.maxOff, c.policy,
                                        c.axis, c.alignment),
                         c.expected)
            << c.name;
}

} // namespace
} // namespace zelv
