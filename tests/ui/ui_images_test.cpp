/*
 * Checks the picture comparison helpers and two painters, the box shadow and the backdrop, on
 * images built in memory, with no scene or window. The painters are judged by a few telling pixels
 * instead of a stored reference, so these tests give a verdict even where no reference images
 * exist.
 */
#include "ui/support/ui_test_env.h"
#include "ui/widgets/app_backdrop.h"
#include "ui/widgets/box_shadow.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace zelv {
namespace {

// Two limits work together: a pixel counts as different when it is off by more than 8, and the
// images match while at most 1 % of pixels differ. Of 10000 pixels, 100 off by 9 are exactly 1 %
// and pass; 101 fail.
TEST(UiImages, ReferenceComparisonTolerance) {
    QImage base(100, 100, QImage::Format_ARGB32);
    base.fill(QColor(100, 100, 100));
    struct Case {
        const char* name;
        int pixels;
        int delta;
        bool within;
    } const cases[] = {
        {"identical", 0, 0, true},         {"every pixel off by 8", 10000, 8, true},
        {"1 % off by 9", 100, 9, true},    {"just over 1 % off", 101, 9, false},
        {"all off by 9", 10000, 9, false},
    };
    for (const Case& c : cases) {
        QImage other = base.copy();
        // Changes the first pixels row by row, each once: i = 101 lands on (1, 1).
        for (int i = 0; i < c.pixels; ++i)
            other.setPixelColor(i % 100, i / 100, QColor(100 + c.delta, 100, 100));
        EXPECT_EQ(test::differingShare(base, other) <= 0.01, c.within) << c.name;
    }
    // Images of different sizes count as wholly different.
    EXPECT_EQ(test::differingShare(base, base.scaled(50, 50)), 1.0);
}

TEST(UiImages, MissingReferenceSkips) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    EXPECT_EQ(test::compareWithReference(image, QStringLiteral("no-such-reference-image")),
              test::ReferenceResult::Skipped);
}

TEST(UiImages, ShadowPatchFadesOutFromTheBox) {
    const auto patch = BoxShadowItem::patchFor(QColor::fromRgba(0xA0E11D48), 22, 2, 10);
    ASSERT_FALSE(patch.image.isNull());
    const int s = patch.image.width();
    // A border on each side and a single pixel between them.
    EXPECT_EQ(s, 2 * patch.border + 1);
    // Full colour in the middle, nothing at the outer edge, symmetric.
    const QColor centre = patch.image.pixelColor(s / 2, s / 2);
    EXPECT_TRUE(test::colourNear(centre, QColor::fromRgba(0xA0E11D48), 3))
        << centre.name(QColor::HexArgb).toStdString();
    EXPECT_EQ(patch.image.pixelColor(0, s / 2).alpha(), 0);
    // Rows 2 and s - 3 lie equally far from the top and bottom edges.
    EXPECT_EQ(patch.image.pixelColor(s / 2, 2).alpha(), patch.image.pixelColor(s / 2, s - 3).alpha());
    // A look asked again comes from the cache.
    EXPECT_EQ(BoxShadowItem::patchFor(QColor::fromRgba(0xA0E11D48), 22, 2, 10).image.cacheKey(),
              patch.image.cacheKey());
    // No blur: a hard edge.
    const auto hard = BoxShadowItem::patchFor(QColor::fromRgba(0x66FFFFFF), 0, 1.5, 10);
    EXPECT_EQ(hard.image.pixelColor(hard.image.width() / 2, hard.image.width() / 2).alpha(), 0x66);
}

TEST(UiImages, BackdropPaintsNothingAtZeroSize) {
    for (const QSizeF size : {QSizeF(0, 300), QSizeF(300, 0), QSizeF(-5, 300)}) {
        QImage image(10, 10, QImage::Format_ARGB32);
        // Starting from transparent, any painting over the centre would show as alpha.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        AppBackdrop::paintBackdrop(&painter, size.width(), size.height());
        painter.end();
        EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);
    }
    QImage image(200, 100, QImage::Format_ARGB32);
    QPainter painter(&image);
    AppBackdrop::paintBackdrop(&painter, 200, 100);
    painter.end();
    EXPECT_TRUE(test::colourNear(image.pixelColor(100, 99), QColor::fromRgba(0xFF08090C), 4));
    test::saveArtifact(image, QStringLiteral("backdrop-painter"));
}

} // namespace
} // namespace zelv
