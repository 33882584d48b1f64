#include "ui/widgets/source_color_picker.h"

#include <QVariantMap>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {
// The index of the one selected swatch, -1 for none, -2 for several.
int selectedIndex(const QVariantList& swatches) {
    int found = -1;
    for (int i = 0; i < swatches.size(); ++i)
        if (swatches[i].toMap().value(u"selected"_s).toBool()) found = found == -1 ? i : -2;
    return found;
}
} // namespace

TEST(SourceColorSwatches, TheSwatchOfTheSourcesColourIsSelected) {
    struct Case {
        QString text;
        int selected;
    };
    const Case cases[] = {
        {u""_s, 0},                              // no colour: the no-colour swatch
        {u"#E53935"_s, 1},                       // the first palette colour
        {u"e53935"_s, 1},                        // without "#", lower case
        {u"#80E53935"_s, 1},                     // eight digits, any alpha
        {u"#00e53935"_s, 1}, {u"#78909C"_s, 10}, // the last palette colour
        {u"#123456"_s, -1},                      // outside the palette: none
        {u"#12345"_s, 0},                        // malformed: no colour
        {u"red"_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QVariantList swatches = SourceColorSwatches::swatchesFor(c.text);
        ASSERT_EQ(swatches.size(), 11);
        EXPECT_EQ(selectedIndex(swatches), c.selected);
    }
}

TEST(SourceColorSwatches, ChoosingASwatchStoresItsTextAndTheDotShowsTheColour) {
    const QVariantList swatches = SourceColorSwatches::swatchesFor(QString());
    EXPECT_EQ(swatches[0].toMap().value(u"text"_s).toString(), QString());
    EXPECT_EQ(swatches[1].toMap().value(u"text"_s).toString(), u"#E53935"_s);
    EXPECT_EQ(swatches[2].toMap().value(u"text"_s).toString(), u"#FB8C00"_s);
    EXPECT_EQ(SourceColorSwatches::dotColor(u"e53935"_s), u"#FFE53935"_s);
    EXPECT_EQ(SourceColorSwatches::dotColor(u"#80E53935"_s), u"#80E53935"_s);
    EXPECT_EQ(SourceColorSwatches::dotColor(u"nonsense"_s), QString());
    EXPECT_EQ(SourceColorSwatches::dotColor(QString()), QString());
}
