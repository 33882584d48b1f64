// The guide source picker's translation between the form's pair and the dropdown's values.

#include "ui/widgets/live_epg_source_choices.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;
using P = LiveEpgSourceChoices;

// The picker can only show a value that one of its entries has. A stored id counts only when the
// input is attached: the off row shows kOff although "guide-a" is held and is in the list. An
// attached id is trimmed before the lookup, so " guide-b " shows "guide-b", while an id missing
// from the list, or no id, shows the provider entry.
TEST(LiveEpgSourcePickerRules, TheShownValue) {
    const QStringList ids{u"guide-a"_s, u"guide-b"_s};
    struct Case {
        LiveEpgInput input;
        std::optional<QString> value;
        QString shown;
    };
    for (const Case& c :
         {Case{LiveEpgInput::off, u"guide-a"_s, P::kOff}, Case{LiveEpgInput::provider, {}, P::kProvider},
          Case{LiveEpgInput::urlOrFile, {}, P::kUrl},
          Case{LiveEpgInput::attached, u" guide-b "_s, u"guide-b"_s},
          Case{LiveEpgInput::attached, u"gone"_s, P::kProvider},
          Case{LiveEpgInput::attached, std::nullopt, P::kProvider}})
        EXPECT_EQ(P::shownValueFor(c.input, c.value, ids), c.shown) << c.value.value_or(u"-"_s).toStdString();
}

// The current value passes through only when kOff is picked; the provider and URL picks drop it,
// and a guide's id becomes the value itself. A row whose input is nullopt expects no choice at
// all.
TEST(LiveEpgSourcePickerRules, WhatAPickReports) {
    struct Case {
        QString picked;
        std::optional<QString> current;
        std::optional<LiveEpgInput> input;
        std::optional<QString> value;
    };
    for (const Case& c : {
             // "None" keeps whatever the form held, attached or not.
             Case{P::kOff, u"guide-a"_s, LiveEpgInput::off, u"guide-a"_s},
             Case{P::kOff, std::nullopt, LiveEpgInput::off, std::nullopt},
             Case{P::kProvider, u"guide-a"_s, LiveEpgInput::provider, std::nullopt},
             Case{P::kUrl, u"guide-a"_s, LiveEpgInput::urlOrFile, std::nullopt},
             Case{u"guide-b"_s, std::nullopt, LiveEpgInput::attached, u"guide-b"_s},
             Case{QString(), u"guide-a"_s, std::nullopt, std::nullopt},
             Case{u"__epg_other__"_s, std::nullopt, std::nullopt, std::nullopt},
         }) {
        const std::optional<P::Choice> choice = P::choiceFor(c.picked, c.current);
        // Stopping here on a mismatch matters: past the next line both optionals are known to be
        // set, so reading them below is valid.
        ASSERT_EQ(choice.has_value(), c.input.has_value()) << c.picked.toStdString();
        if (!choice) continue;
        EXPECT_EQ(choice->input, *c.input) << c.picked.toStdString();
        EXPECT_EQ(choice->value, c.value) << c.picked.toStdString();
    }
}

TEST(LiveEpgSourcePickerRules, LabelsHelpAndTheLocationField) {
    P picker;
    picker.setKind(u"mediaServer"_s);
    picker.setOptions({QVariantMap{{u"id"_s, u"x1"_s}, {u"name"_s, u"My XMLTV"_s}}});
    const QVariantList items = picker.items();
    // One option was given, so the other three rows are built in. The option comes last, at index
    // 3, and the label at index 1 follows the kind.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.at(1).toMap().value(u"label"_s).toString(), u"Server programme guide"_s);
    EXPECT_EQ(items.at(3).toMap().value(u"label"_s).toString(), u"My XMLTV"_s);
    EXPECT_TRUE(picker.helpText().contains(u"Server programme guide is the default"_s));
    picker.setKind(u"playlist"_s);
    EXPECT_EQ(picker.items().at(1).toMap().value(u"label"_s).toString(), u"From playlist"_s);
    EXPECT_TRUE(picker.helpText().startsWith(u"None skips Guide. Playlist or provider"_s));
    EXPECT_FALSE(picker.showsLocation());
    picker.setInput(u"urlOrFile"_s);
    EXPECT_TRUE(picker.showsLocation());

    // Switching off and on again keeps the attachment.
    picker.setInput(u"attached"_s);
    picker.setValue(u"x1"_s);
    EXPECT_EQ(picker.shownValue(), u"x1"_s);
    // The spy starts after the setters, so the count of one covers choose() alone.
    QSignalSpy picked(&picker, &P::picked);
    picker.choose(P::kOff);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), u"off"_s);
    // The off report still carries "x1", which lets the owner attach the same guide again later.
    EXPECT_EQ(picked.at(0).at(1).toString(), u"x1"_s);
}

} // namespace
} // namespace zelv
