// The programme sheet's rules: the state word, the status line across days and the actions
// offered for airing, ended and upcoming programmes with and without catch-up or a reminder.

#include "ui/widgets/epg_program_sheet_state.h"

#include "l10n/app_localizations.h"
#include "ui/widgets/ui_localization.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace zelv {
namespace {

using namespace Qt::StringLiterals;
using Sheet = EpgProgramSheetState;
using A = Sheet::Action;

// Without a description the field stays an empty optional, which is not the same input as the
// blank text used further down.
EpgProgram programme(DateTime start, int minutes, bool archive = false,
                     std::optional<QString> description = {}) {
    return EpgProgram({.channelId = u"g"_s,
                       .title = u"Evening News"_s,
                       .start = start,
                       .end = start.addSeconds(int64_t(minutes) * 60),
                       .description = std::move(description),
                       .hasArchive = archive});
}

class EpgProgramSheetRules : public ::testing::Test {
protected:
    // The tests build dates with DateTime::local and compare printed hours, so the zone can't be
    // left to the machine; it is global state, hence the reset in TearDown.
    void SetUp() override { DateTime::setLocalZoneForTesting(QTimeZone::utc()); }
    void TearDown() override { DateTime::resetLocalZone(); }
    const AppLocalizations& l10n = uiLocalization().catalogue();
    // Monday 14 December 2026, 20:10.
    const DateTime now = DateTime::local(2026, 12, 14, 20, 10);
};

// Time alone decides between airing, ended and upcoming; catch-up and the reminder then add or
// drop actions. Each row goes through factsOf first, and both actionsFor and statusLineOf read the
// facts it returns.
TEST_F(EpgProgramSheetRules, ActionsAndStatusLinesByState) {
    struct Case {
        const char* name;
        EpgProgram program;
        // channelCatchup speaks for the whole channel, while hasArchive inside the programme
        // speaks for that programme alone; the ended row with archive shows that the second is
        // enough for playCatchup.
        bool channelCatchup, reminded;
        // Compared as a list, so the order of the actions counts as well.
        QList<A> actions;
        QString status;
    };
    // With now at 20:10, an hour from 20:00 is airing, one from 18:00 ended at 19:00 and one from
    // 22:00 is still to come.
    const DateTime eight = DateTime::local(2026, 12, 14, 20);
    const DateTime six = DateTime::local(2026, 12, 14, 18);
    const DateTime ten = DateTime::local(2026, 12, 14, 22);
    // Catch-up shows on the status line and adds actions only once a programme has begun: the
    // upcoming row has it and gets neither. A set reminder leaves remind as the sole action. A
    // programme that ends on another day, 23:30 plus 60 minutes, names the day on both sides, and
    // three days ahead the relative word is gone and only the date remains.
    for (const Case& c : {
             Case{"airing without catch-up",
                  programme(eight, 60),
                  false,
                  false,
                  {A::watchLive},
                  u"Today · Mon 14 Dec · 20:00–21:00 · Now"_s},
             Case{"airing with catch-up",
                  programme(eight, 60),
                  true,
                  false,
                  {A::watchLive, A::startOver, A::download},
                  u"Today · Mon 14 Dec · 20:00–21:00 · Now · Catchup"_s},
             Case{"ended with archive",
                  programme(six, 60, true),
                  false,
                  false,
                  {A::playCatchup, A::download},
                  u"Today · Mon 14 Dec · 18:00–19:00 · Catchup"_s},
             Case{"ended without",
                  programme(six, 60),
                  false,
                  false,
                  {A::watchChannel},
                  u"Today · Mon 14 Dec · 18:00–19:00 · Ended"_s},
             Case{"upcoming",
                  programme(ten, 60),
                  true,
                  false,
                  {A::remind, A::watchChannelNow},
                  u"Today · Mon 14 Dec · 22:00–23:00 · Upcoming"_s},
             Case{"upcoming reminded",
                  programme(ten, 60),
                  false,
                  true,
                  {A::remind},
                  u"Today · Mon 14 Dec · 22:00–23:00 · Upcoming"_s},
             Case{"across midnight",
                  programme(DateTime::local(2026, 12, 14, 23, 30), 60),
                  false,
                  false,
                  {A::remind, A::watchChannelNow},
                  u"Today · Mon 14 Dec 23:30 – Tomorrow · Tue 15 Dec 00:30 · Upcoming"_s},
             Case{"three days ahead",
                  programme(DateTime::local(2026, 12, 17, 9), 30),
                  false,
                  false,
                  {A::remind, A::watchChannelNow},
                  u"Thu 17 Dec · 09:00–09:30 · Upcoming"_s},
             Case{"yesterday",
                  programme(DateTime::local(2026, 12, 13, 18), 60),
                  false,
                  false,
                  {A::watchChannel},
                  u"Yesterday · Sun 13 Dec · 18:00–19:00 · Ended"_s},
         }) {
        const Sheet::Facts f = Sheet::factsOf(c.program, now, c.channelCatchup, c.reminded);
        EXPECT_EQ(Sheet::actionsFor(f), c.actions) << c.name;
        EXPECT_EQ(Sheet::statusLineOf(l10n, c.program, f, now), c.status) << c.name;
    }
}

TEST_F(EpgProgramSheetRules, TheStateShowsTheProgrammeAndItsDescription) {
    Sheet sheet;
    EXPECT_FALSE(sheet.isOpen());
    // The start in 2030 is what makes this programme upcoming, so remind and watchChannelNow are
    // on offer. The third argument is the callback that watchChannelNow runs; it is empty here.
    sheet.show(
        MediaItem(
            {.id = u"c"_s, .title = u"One"_s, .playUrl = u"http://127.0.0.1/c"_s, .kind = MediaKind::live}),
        programme(DateTime::local(2030, 1, 1, 9), 30, false, u"   "_s), {}, {});
    EXPECT_TRUE(sheet.isOpen());
    EXPECT_EQ(sheet.title(), u"Evening News"_s);
    EXPECT_EQ(sheet.channelTitle(), u"One"_s);
    // Three spaces count as no description, and description() then returns the placeholder text.
    EXPECT_FALSE(sheet.hasDescription());
    EXPECT_EQ(sheet.description(), u"No description"_s);
    const QVariantList actions = sheet.actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions.at(0).toMap().value(u"label"_s).toString(), u"Notify me"_s);
    EXPECT_EQ(actions.at(0).toMap().value(u"variant"_s).toString(), u"filled"_s);
    EXPECT_EQ(actions.at(1).toMap().value(u"label"_s).toString(), u"Watch channel now"_s);
    EXPECT_EQ(actions.at(1).toMap().value(u"variant"_s).toString(), u"outlined"_s);

    // A closing action closes first, then calls the opener.
    bool watched = false;
    // Starts as true so that only a callback that really ran and found the sheet closed can make
    // it false.
    bool openWhenCalled = true;
    // show() on a sheet that is already open replaces the programme; the new description comes
    // back without its outer spaces.
    sheet.show(
        MediaItem(
            {.id = u"c"_s, .title = u"One"_s, .playUrl = u"http://127.0.0.1/c"_s, .kind = MediaKind::live}),
        programme(DateTime::local(2030, 1, 1, 9), 30, false, u" Live from the studio. "_s),
        [&] {
            watched = true;
            openWhenCalled = sheet.isOpen();
        },
        {});
    EXPECT_EQ(sheet.description(), u"Live from the studio."_s);
    sheet.act(u"playCatchup"_s); // not offered: nothing
    EXPECT_TRUE(sheet.isOpen());
    sheet.act(u"watchChannelNow"_s);
    EXPECT_TRUE(watched);
    EXPECT_FALSE(openWhenCalled);
    EXPECT_FALSE(sheet.isOpen());
}

} // namespace
} // namespace zelv
