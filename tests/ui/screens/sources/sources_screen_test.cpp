// The first start through the program's own window: the welcome screen, the type picker, an
// M3U playlist and its guide from nginx on 127.0.0.1, the sources screen's summary as the sync
// ends, a restart that skips the welcome, a wrong-kind URL turned into an Xtream form, a refused
// Xtream login, a Stalker portal typed in at the phone layout (and a serial that cannot go into a
// header), and the card actions (edit, rename, disable, reorder, remove, the parental gate).

#include "app/zelv_app_state.h"
#include "library/core/library_provider.h"
#include "library/sources/sources_theme.h"
#include "models/deep_links/scoped_web_host.h"
#include "services/app_services/parental_lock_provider.h"
#include "support/coro_test.h"
#include "support/fake_stalker_server.h"
#include "support/fake_xtream_server.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/ui_environment.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// 10 live channels and 5 films.
QByteArray playlistText() {
    // The summary checked later, "10 live · 5 VOD", is counted from these entries, so a change to
    // either loop bound must be carried into that expected text.
    QByteArray out = "#EXTM3U\n";
    // The ids run from ch1 to ch10; the guide below describes ch1 alone, so the other nine have an
    // id with no programmes behind it.
    for (int i = 1; i <= 10; ++i)
        out += "#EXTINF:-1 tvg-id=\"ch" + QByteArray::number(i) + "\" group-title=\"News\",Channel " +
               QByteArray::number(i) + "\nhttp://127.0.0.1:9/live/ch" + QByteArray::number(i) + ".ts\n";
    // The films carry no tvg-id, and differ from the channels by group, by the /movie/ path and by
    // the .mp4 ending. The sources screen is expected to count them apart from the live entries.
    for (int i = 1; i <= 5; ++i)
        out += "#EXTINF:-1 group-title=\"Films\",Film " + QByteArray::number(i) +
               "\nhttp://127.0.0.1:9/movie/film" + QByteArray::number(i) + ".mp4\n";
    return out;
}

// An XMLTV guide whose channel id equals the tvg-id of "Channel 1" in the playlist. Its one
// programme runs from the start of 2026 to the start of 2030, UTC.
constexpr const char* kGuide = R"(<?xml version="1.0" encoding="UTF-8"?>
<tv><channel id="ch1"><display-name>Channel 1</display-name></channel>
<programme start="20260101000000 +0000" stop="20300101000000 +0000" channel="ch1"><title>News all day</title></programme>
</tv>
)";

// The keys go to whatever holds the focus in the window, so the caller must have placed the focus
// first. Each character passes through toLatin1, which gives 0 for a character outside Latin-1, so
// the text must stay within that set.
void typeText(ScreenSession& session, const QString& text) {
    for (QChar c : text)
        QTest::keyClick(session.window(), c.toLatin1());
    session.settle();
}

// Clicks the visible field of that name and types the text into it. The keys wait for its
// focus; false unless the field then holds what was typed.
bool typeInto(ScreenSession& session, const QString& name, const QString& text) {
    QQuickItem* field = nullptr;
    // The condition assigns the item as it tests for it, so once the wait succeeds the pointer is
    // the visible field and no second lookup is needed.
    if (!ScreenSession::waitFor([&] { return (field = visibleItem(session, name)) != nullptr; }, 5000))
        return false;
    session.click(field);
    // The active focus item may be an inner part of the named field, so the walk goes up through
    // its parents until it meets the field or runs out of parents.
    const auto focused = [&] {
        for (QQuickItem* at = session.window()->activeFocusItem(); at; at = at->parentItem())
            if (at == field) return true;
        return false;
    };
    // Keys sent before the focus arrives would go to another item, hence a wait here and not a
    // single look.
    if (!ScreenSession::waitFor(focused, 5000)) return false;
    // The field may already hold text, so the check compares against the old text plus the new.
    // With "ab" in the field and "cd" typed it must read "abcd"; if the cursor was not at the end,
    // the result is false.
    const QString before = field->property("text").toString();
    typeText(session, text);
    return field->property("text").toString() == before + text;
}

// True means that the item appeared and was clicked, not that the click had its effect. Callers
// wait for the effect themselves.
bool clickVisible(ScreenSession& session, const QString& name) {
    QQuickItem* item = nullptr;
    if (!ScreenSession::waitFor([&] { return (item = visibleItem(session, name)) != nullptr; }, 5000))
        return false;
    session.click(item);
    return true;
}

// Opens the "EPG source" dropdown and picks the item of that value.
bool pickEpgSource(ScreenSession& session, const QString& value) {
    // The menu items can be looked up only after the dropdown has been opened, so a dropdown that
    // never shows ends the pick at once.
    if (!clickVisible(session, u"liveEpgSourceDropdown"_s)) return false;
    QQuickItem* item = nullptr;
    // The item's name is the prefix plus the value: "__epg_url__" gives
    // "liveEpgSourceItem___epg_url__", with three underscores in the middle.
    if (!ScreenSession::waitFor(
            [&] { return (item = visibleItem(session, u"liveEpgSourceItem_"_s + value)); }))
        return false;
    session.click(item);
    return true;
}

// The visible items of that name, top to bottom.
QList<QQuickItem*> visibleInOrder(ScreenSession& session, const QString& name) {
    // An empty list comes back when nothing of that name is visible; callers that index with
    // value(i) then get a null pointer instead of reading past the end.
    QList<QQuickItem*> out;
    for (QQuickItem* item : session.findAll(name))
        if (item->isVisible()) out.append(item);
    // Tests address cards by position, so the order has to come from the screen and not from the
    // order in which the items were found.
    std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
        // Items of different cards have different parents, so their own y values cannot be
        // compared; mapping each origin to the scene gives them a common scale. Items at the same
        // height have no defined order between them.
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return out;
}

QStringList visibleTexts(ScreenSession& session, const QString& name) {
    // Comparing the result with a whole QStringList checks the number of visible items and their
    // order along with the texts.
    QStringList out;
    for (QQuickItem* item : visibleInOrder(session, name))
        out.append(item->property("text").toString());
    return out;
}

QStringList subtitles(ScreenSession& session) {
    // One entry for each visible subtitle, so equality with a one-element list also says that a
    // single card is on screen.
    return visibleTexts(session, u"sourceSubtitle"_s);
}

// Gives each test its own web server with a playlist and a guide to fetch. GoogleTest builds a new
// fixture object for every test, so the server object is not shared between them.
class SourcesScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body does not run, so no test meets the null
        // server pointer.
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        nginx = std::make_unique<test::NginxServer>();
        // The file objects are local to SetUp: their destructors flush and close them, so both
        // files are complete on disk before a test body asks the server for them.
        QFile playlist(nginx->root() + u"/list.m3u"_s);
        // A fatal failure in SetUp also keeps the test body from running, so a missing playlist
        // shows up here and not as a puzzling sync error.
        ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
        playlist.write(playlistText());
        QFile guide(nginx->root() + u"/guide.xml"_s);
        ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
        guide.write(kGuide);
    }

    // Empty until SetUp has found nginx installed; destroyed with the fixture, after the session
    // that is local to the test body.
    std::unique_ptr<test::NginxServer> nginx;
};

} // namespace

TEST_F(SourcesScreen, FirstStartAddsAPlaylistWithItsGuideAndRestartsAtHome) {
    // With onboarded false the profile counts as new, which is what brings up the welcome route
    // awaited below.
    ScreenSession session({.onboarded = false});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/welcome"_s; }));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"welcomeAddSource"_s) != nullptr; }));
    session.screenshot(u"welcome-desktop"_s);

    ASSERT_TRUE(clickVisible(session, u"welcomeAddSource"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"addSourcePicker"_s) != nullptr; }));
    session.screenshot(u"source-picker-desktop"_s);

    ASSERT_TRUE(clickVisible(session, u"sourceType_m3u"_s));
    EXPECT_EQ(visibleText(session, u"addSourceFormTitle"_s), u"Add M3U playlist"_s);
    ASSERT_TRUE(typeInto(session, u"field_playlist_input"_s, nginx->url(u"/list.m3u"_s)));
    // The guide's location field shows once "URL or file" is picked, so this has to come before
    // typing into it.
    ASSERT_TRUE(pickEpgSource(session, u"__epg_url__"_s));
    ASSERT_TRUE(typeInto(session, u"field_epg_input"_s, nginx->url(u"/guide.xml"_s)));
    session.screenshot(u"source-form-m3u-desktop"_s);

    ASSERT_TRUE(clickVisible(session, u"addSourceSave"_s));
    // The sheet going away is the sign of a successful save. On failure it stays open, and the
    // message then prints the error shown in it.
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"addSourceSheet"_s) == nullptr; }, 60000))
        << visibleText(session, u"addSourceError"_s).toStdString();
    // Saving the first source from the welcome must also move the router on to home.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; }));
    LibraryProvider* library = session.library();
    // Fatal on purpose: first() on the next line must not be called on an empty list.
    ASSERT_EQ(library->sources().sources().size(), 1);
    const IptvSource added = library->sources().sources().first();
    EXPECT_EQ(added.type(), IptvSourceType::m3u);
    // The guide's address is optional; value_or turns a missing one into an empty string, which
    // fails the comparison instead of throwing.
    EXPECT_EQ(added.epgUrl().value_or(QString()), nginx->url(u"/guide.xml"_s));
    // The restart at the end depends on this being stored: the same profile must then open at home
    // and not at the welcome.
    EXPECT_TRUE(library->onboardingCompleted());

    session.router().push(u"/sources"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"SourcesScreen"_s) != nullptr; }));
    // The summary is complete only when the sync has ended, so the wait is for the final text,
    // with a long limit. The 10 "News" entries give the live count and the 5 "Films" the VOD
    // count.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return subtitles(session) == QStringList{u"M3U playlist · 10 live · 5 VOD"_s}; }, 60000))
        << subtitles(session).join(u" | "_s).toStdString();
    session.screenshot(u"sources-list-desktop"_s);

    // A restart on the same profile opens at home.
    ASSERT_TRUE(session.restart()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; }));
    // The library is asked for anew, because the pointer taken earlier belongs to the session
    // before the restart.
    EXPECT_EQ(session.library()->sources().sources().size(), 1);
}

TEST_F(SourcesScreen, AnXtreamExportLinkBecomesAnXtreamFormAndABadPasswordStoresNothing) {
    // Declared before the session, so it is destroyed after it and still answers while the session
    // shuts down.
    test::FakeXtreamServer xtream;
    xtream.setAccount("ann", "pw");
    xtream.setLiveCategories(R"([{"category_id":"1","category_name":"News"}])");
    // Two streams in one category; the summary at the end of this test counts the streams, "2
    // channels".
    xtream.setLiveStreams(R"([{"stream_id":101,"name":"News One","category_id":"1"},
                              {"stream_id":102,"name":"News Two","category_id":"1"}])");
    // The answer to the export link. It is a valid playlist, so the offer to switch rests on the
    // kind of link and not on a failed download.
    xtream.setPlaylistExport("#EXTM3U\n#EXTINF:-1,News One\nhttp://127.0.0.1:9/live/ann/pw/101.ts\n");

    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    session.router().push(u"/sources"_s);
    ASSERT_TRUE(clickVisible(session, u"sourcesAdd"_s));
    ASSERT_TRUE(clickVisible(session, u"sourceType_m3u"_s));
    // The link carries all that an Xtream form needs: the server before /get.php, and the user
    // "ann" and password "pw" in the query.
    const QString exportUrl = xtream.baseUrl() + u"/get.php?username=ann&password=pw&type=m3u_plus"_s;
    ASSERT_TRUE(typeInto(session, u"field_playlist_input"_s, exportUrl));
    ASSERT_TRUE(clickVisible(session, u"addSourceSave"_s));
    // Saving must stop at a question here: the sheet stays open and offers two ways on, the Xtream
    // form or the playlist as typed.
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"mismatchSwitch"_s) != nullptr; }, 30000))
        << visibleText(session, u"addSourceError"_s).toStdString();
    EXPECT_EQ(visibleItem(session, u"mismatchSwitch"_s)->property("label").toString(), u"Add as Xtream"_s);
    QQuickItem* keepM3u = visibleItem(session, u"mismatchContinue"_s);
    ASSERT_NE(keepM3u, nullptr);
    EXPECT_EQ(keepM3u->property("label").toString(), u"Add as M3U playlist"_s);
    session.screenshot(u"source-form-mismatch-desktop"_s);

    // "Add as Xtream" fills the Xtream form and saves nothing by itself.
    ASSERT_TRUE(clickVisible(session, u"mismatchSwitch"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"addSourceFormTitle"_s) == u"Add Xtream source"_s; }));
    // The switch only changes the form, so the library must still be empty until the user saves.
    EXPECT_TRUE(session.library()->sources().sources().isEmpty());
    QQuickItem* sheet = visibleItem(session, u"addSourceSheet"_s);
    ASSERT_NE(sheet, nullptr);
    // The form is reached through the sheet's property and read by property name. A property that
    // does not exist would read as an empty string and fail the comparisons below.
    auto* form = sheet->property("form").value<QObject*>();
    ASSERT_NE(form, nullptr);
    // Only the base address belongs here; the path and the query of the pasted link must be gone.
    EXPECT_EQ(form->property("serverField").toString(), xtream.baseUrl());
    EXPECT_EQ(form->property("userField").toString(), u"ann"_s);
    EXPECT_EQ(form->property("secretField").toString(), u"pw"_s);

    // A wrong password: the client's refusal under the fields, nothing stored.
    QQuickItem* secret = visibleItem(session, u"field_secret_input"_s);
    ASSERT_NE(secret, nullptr);
    session.click(secret);
    // The field holds "pw", so End and two Backspaces empty it. typeInto would not do here, since
    // it adds to the text and would leave "pwwrong".
    session.key(Qt::Key_End);
    session.key(Qt::Key_Backspace);
    session.key(Qt::Key_Backspace);
    typeText(session, u"wrong"_s);
    ASSERT_TRUE(clickVisible(session, u"addSourceSave"_s));
    // The refusal comes from the fake server's answer, so it takes a round trip before the error
    // text is there.
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return !visibleText(session, u"addSourceError"_s).isEmpty(); }, 30000));
    EXPECT_TRUE(session.library()->sources().sources().isEmpty());
    // The sheet stays open after a refusal so that the password can be corrected in place.
    EXPECT_NE(visibleItem(session, u"addSourceSheet"_s), nullptr);
    session.screenshot(u"source-form-xtream-refused-desktop"_s);

    // The right password adds it; its sync counts the channels.
    session.click(visibleItem(session, u"field_secret_input"_s));
    session.key(Qt::Key_End);
    // Five steps back, one for each letter of "wrong".
    for (int i = 0; i < 5; ++i)
        session.key(Qt::Key_Backspace);
    typeText(session, u"pw"_s);
    // "Include movies & series" switched off and saved at once, before the row's animation is
    // over: the save takes the switch as shown.
    QQuickItem* vod = visibleItem(session, u"includeXtreamVod"_s);
    ASSERT_NE(vod, nullptr);
    // Films and series are on by default; without this check the click below could just as well be
    // switching them on.
    EXPECT_TRUE(vod->property("shown").toBool());
    session.click(vod);
    // Read with no wait for the new state: the property must already hold the new choice while the
    // row is still moving.
    EXPECT_FALSE(vod->property("shown").toBool());
    // The taller row pushes the save button down: the form scrolled to its end first.
    QQuickItem* scroll = visibleItem(session, u"addSourceScroll"_s);
    ASSERT_NE(scroll, nullptr);
    // The furthest scroll position is the content height less the visible height: 900 in a view of
    // 700 gives 200. Content that fits would give a negative number, which the lower bound turns
    // into 0.
    scroll->setProperty("contentY",
                        std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height()));
    ASSERT_TRUE(clickVisible(session, u"addSourceSave"_s));
    session.screenshot(u"source-form-xtream-vod-off-desktop"_s);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"addSourceSheet"_s) == nullptr; }, 60000))
        << visibleText(session, u"addSourceError"_s).toStdString();
    // Exactly one source, although the form was saved twice: the refused attempt must have left
    // nothing behind.
    ASSERT_EQ(session.library()->sources().sources().size(), 1);
    EXPECT_EQ(session.library()->sources().sources().first().type(), IptvSourceType::xtream);
    EXPECT_FALSE(session.library()->sources().sources().first().vodEnabled());
    // The summary names VOD as off instead of giving a count, so the switch has reached the stored
    // source and the list as well.
    EXPECT_TRUE(ScreenSession::waitFor(
        [&] { return subtitles(session) == QStringList{u"Xtream Codes · 2 channels · VOD off"_s}; }, 60000))
        << subtitles(session).join(u" | "_s).toStdString();
}

TEST_F(SourcesScreen, TelevisionFocusOnTheWelcomeAndThePicker) {
    // The session is started in the television layout, and from here on the test steers with keys
    // alone, as a remote would.
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}, .onboarded = false});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/welcome"_s; }));
    // Pairing is not available: the focus starts on entering a source here.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* enter = visibleItem(session, u"welcomeEnterOnTv"_s);
        return enter && enter->hasActiveFocus();
    }));
    session.screenshot(u"welcome-tv"_s);

    // Return acts on the focused item, so this relies on the focus wait above having succeeded.
    session.key(Qt::Key_Return);
    QQuickItem* intro = nullptr;
    // The pointer is looked up again on each try, and the null check comes before the focus check
    // because the picker may not exist yet.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        intro = visibleItem(session, u"addSourceIntro"_s);
        return intro && intro->hasActiveFocus();
    }));
    session.screenshot(u"source-picker-tv"_s);
    // From the intro, one step down must land on the first tile, and one step up must lead back.
    // Without the way back the intro could not be reached again by remote.
    session.key(Qt::Key_Down);
    QQuickItem* plex = visibleItem(session, u"sourceType_plex"_s);
    ASSERT_NE(plex, nullptr);
    EXPECT_TRUE(ScreenSession::waitFor([&] { return plex->hasActiveFocus(); }));
    session.key(Qt::Key_Up);
    EXPECT_TRUE(ScreenSession::waitFor([&] { return intro->hasActiveFocus(); }));

    // Down to the M3U tile and into its form.
    session.key(Qt::Key_Down);
    // With the step before the loop this makes six Downs from the intro, the first of which
    // reaches the Plex tile. The count depends on the order of the tiles and has to follow it if
    // that changes.
    for (int i = 0; i < 5; ++i)
        session.key(Qt::Key_Down);
    session.screenshot(u"source-picker-tv-scrolled"_s);
    // Select opens the focused kind's form; the sources list at this layout.
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"addSourceSave"_s) != nullptr; }));
    session.settle();
    session.screenshot(u"source-form-tv"_s);

    // The remote reaches the guide's dropdown: Down from the playlist field, select opens its
    // menu, Down and select pick "URL or file", which shows the guide's location field.
    QQuickItem* playlistField = visibleItem(session, u"field_playlist_input"_s);
    ASSERT_NE(playlistField, nullptr);
    // Sets a known starting point, so that the walk below does not depend on where the form first
    // puts the focus.
    playlistField->forceActiveFocus();
    QQuickItem* dropdown = visibleItem(session, u"liveEpgSourceDropdown"_s);
    ASSERT_NE(dropdown, nullptr);
    // Stops as soon as the dropdown has the focus and gives up after eight steps, so a field added
    // in between does not break the test while an unreachable dropdown still does.
    for (int i = 0; i < 8 && !dropdown->hasActiveFocus(); ++i)
        session.key(Qt::Key_Down);
    ASSERT_TRUE(dropdown->hasActiveFocus());
    EXPECT_EQ(dropdown->property("currentText").toString(), u"From playlist"_s);
    session.key(Qt::Key_Return);
    // The pointer itself is the condition here: null while the menu is closed.
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"liveEpgSourceItem___epg_url__"_s); }));
    session.settle();
    session.screenshot(u"source-form-epg-menu-tv"_s);
    // The menu opens on the current choice, "From playlist", so a single step reaches "URL or
    // file".
    session.key(Qt::Key_Down);
    session.key(Qt::Key_Return);
    QQuickItem* epgField = nullptr;
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return (epgField = visibleItem(session, u"field_epg_input"_s)); }));
    EXPECT_EQ(dropdown->property("currentText").toString(), u"URL or file"_s);
    // Closing the menu must hand the focus back to the dropdown, or the remote would have lost its
    // place in the form.
    EXPECT_TRUE(dropdown->hasActiveFocus());
    // Down goes on through the location's URL / File toggle to the guide's location field.
    session.key(Qt::Key_Down);
    session.settle();
    // After one step the focus is on neither the dropdown nor the location field, which shows that
    // the toggle between them is a stop of its own.
    EXPECT_FALSE(dropdown->hasActiveFocus());
    EXPECT_FALSE(epgField->hasActiveFocus());
    session.key(Qt::Key_Down);
    // The lambda runs only if the expectation fails, since the streamed message is evaluated only
    // then; it tells where the focus went instead.
    EXPECT_TRUE(ScreenSession::waitFor([&] { return epgField->hasActiveFocus(); })) << [&] {
        // The focus holder and its named ancestors.
        std::string out = "focus on";
        // The focused item is printed even without a name, its ancestors only if they have one.
        // The class name helps to place an item with an empty name.
        for (QQuickItem* p = session.window()->activeFocusItem(); p; p = p->parentItem())
            if (p == session.window()->activeFocusItem() || !p->objectName().isEmpty())
                out += std::string(" ") + p->objectName().toStdString() + "(" + p->metaObject()->className() +
                       ")";
        return out;
    }();
    session.settle();
    session.screenshot(u"source-form-epg-url-tv"_s);
    session.key(Qt::Key_Escape);
    // Added through the library and not through the form, which was left with Escape. The list
    // awaited below holds "First" alone, so the abandoned form stored nothing.
    test::runTask(session.library()->sources().addM3uSource(u"First"_s, nginx->url(u"/list.m3u"_s)));
    session.router().push(u"/sources"_s);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleTexts(session, u"sourceName"_s) == QStringList{u"First"_s}; }));
    session.settle();
    session.screenshot(u"sources-list-tv"_s);
}

TEST_F(SourcesScreen, CardsRenameDisableReorderAndRemove) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    // The sources are added directly, as the form is not the subject here. The order of the two
    // calls is the order of the cards.
    test::runTask(library->sources().addM3uSource(u"First"_s, nginx->url(u"/list.m3u"_s)));
    QFile second(nginx->root() + u"/second.m3u"_s);
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    second.write("#EXTM3U\n#EXTINF:-1,Only\nhttp://127.0.0.1:9/only.ts\n");
    // Closed by hand because the object lives until the end of the test: text still in its buffer
    // would be missing from what the server reads in the next call.
    second.close();
    test::runTask(library->sources().addM3uSource(u"Second"_s, nginx->url(u"/second.m3u"_s)));
    session.router().push(u"/sources"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return visibleTexts(session, u"sourceName"_s) == QStringList{u"First"_s, u"Second"_s};
    }));

    // Rename through the menu.
    session.click(visibleInOrder(session, u"sourceMenuButton"_s).value(0));
    ASSERT_TRUE(clickVisible(session, u"sourceMenu_rename"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"renameField"_s) != nullptr; }));
    // Selects the old name so that the typed one replaces it. No click comes first, so the dialog
    // must have put the focus into its field by itself.
    session.key(Qt::Key_A, Qt::ControlModifier);
    typeText(session, u"Renamed"_s);
    session.screenshot(u"sources-rename-desktop"_s);
    ASSERT_TRUE(clickVisible(session, u"renameSave"_s));
    // The card changes its name in place: the order is part of the comparison, so a rename that
    // moved the card would fail too.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return visibleTexts(session, u"sourceName"_s) == QStringList{u"Renamed"_s, u"Second"_s};
    })) << visibleTexts(session, u"sourceName"_s).join(u", "_s).toStdString();

    // Disable: drawn at 0.55 with "Disabled" after the kind.
    session.click(visibleInOrder(session, u"sourceEnabledSwitch"_s).value(0));
    // value(0) gives an empty string while there is no card, so the wait goes on instead of
    // reading past the end.
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return subtitles(session).value(0) == u"M3U playlist · Disabled"_s; }));
    EXPECT_FALSE(library->sources().sources().first().enabled());
    // The card's object name ends in the source's id, and the first source in the library is the
    // card at the top, the one just switched off.
    QQuickItem* card = session.find(u"sourceCard_"_s + library->sources().sources().first().id());
    ASSERT_NE(card, nullptr);
    EXPECT_DOUBLE_EQ(card->opacity(), 0.55);

    // Reorder: the first card's handle dragged onto the second.
    ASSERT_TRUE(clickVisible(session, u"sourcesReorder"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleInOrder(session, u"sourceDragHandle"_s).size() == 2; }));
    // Both places are taken before the press, since the cards may move under the pointer once the
    // drag has begun.
    const QList<QQuickItem*> handles = visibleInOrder(session, u"sourceDragHandle"_s);
    const QPoint from = ScreenSession::centreOf(handles[0]);
    const QPoint to = ScreenSession::centreOf(handles[1]);
    session.press(from);
    // Eight equal steps give the drag a path to follow instead of one jump. With handles 120 apart
    // each step is 15, and the last one lands exactly on the target, where the release follows.
    for (int i = 1; i <= 8; ++i)
        session.move(from + (to - from) * i / 8);
    session.release(to);
    // Moving the first card onto the second must swap the two, so "Renamed" is now the lower card.
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return visibleTexts(session, u"sourceName"_s) == QStringList{u"Second"_s, u"Renamed"_s};
    })) << visibleTexts(session, u"sourceName"_s).join(u", "_s).toStdString();
    session.screenshot(u"sources-reorder-desktop"_s);
    // The same button is pressed again to end the reordering before the card menus are used.
    ASSERT_TRUE(clickVisible(session, u"sourcesReorder"_s));

    // Remove asks for nothing but the gate.
    session.click(visibleInOrder(session, u"sourceMenuButton"_s).value(1));
    ASSERT_TRUE(clickVisible(session, u"sourceMenu_delete"_s));
    // After the drag, index 1 is "Renamed", so "Second" has to be the one left. The library is
    // checked first and the cards after it, as the screen follows the library.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return library->sources().sources().size() == 1; }));
    EXPECT_TRUE(ScreenSession::waitFor(
        [&] { return visibleTexts(session, u"sourceName"_s) == QStringList{u"Second"_s}; }));
}

TEST_F(SourcesScreen, AStalkerPortalTypedInAtThePhoneLayout) {
    // Outlives the session, being declared first, and counts the handshakes it receives, which the
    // test uses to tell whether a request was made.
    test::FakeStalkerServer portal;
    portal.setGenres(R"([{"id":"1","title":"News"},{"id":"2","title":"Sport"}])");
    // Three channels over two genres: the summary at the end counts the channels and not the
    // genres.
    portal.setChannels(
        R"({"data":[{"id":"10","name":"One","tv_genre_id":"1","cmd":"ffrt http://127.0.0.1:9/ch/10"},
                                   {"id":"11","name":"Two","tv_genre_id":"2","cmd":"ffrt http://127.0.0.1:9/ch/11"},
                                   {"id":"12","name":"Three","tv_genre_id":"2","cmd":"ffrt http://127.0.0.1:9/ch/12"}]})");

    ScreenSession session({.onboarded = false});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    // The minimum has to go first, or it would keep the window from shrinking to the phone's
    // width.
    session.window()->setMinimumSize({0, 0});
    session.window()->resize(420, 860);
    UiEnvironment::instance().setLayout(UiEnvironment::Layout::Phone);
    // The environment is a single object for the whole process, so a phone layout left in place
    // would reach the tests that follow. A destructor does the reset because a failing ASSERT
    // returns from the middle of the test.
    struct Restore {
        ~Restore() { UiEnvironment::instance().setLayout(UiEnvironment::Layout::Desktop); }
    } restore;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/welcome"_s; }));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"welcomeAddSource"_s) != nullptr; }));
    session.settle();
    session.screenshot(u"welcome-phone"_s);
    ASSERT_TRUE(clickVisible(session, u"welcomeAddSource"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"addSourcePicker"_s) != nullptr; }));
    session.screenshot(u"source-picker-phone"_s);

    ASSERT_TRUE(clickVisible(session, u"sourceType_stalker"_s));
    EXPECT_EQ(visibleText(session, u"addSourceFormTitle"_s), u"Add Stalker source"_s);
    // The address is typed with the portal's path, as a user would copy it.
    ASSERT_TRUE(typeInto(session, u"field_server_input"_s, portal.url(u"/stalker_portal/c/"_s)));
    ASSERT_TRUE(typeInto(session, u"field_user_input"_s, u"00:1A:79:00:00:01"_s));
    // A serial that cannot go into a header: refused before any request, nothing stored.
    ASSERT_TRUE(typeInto(session, u"field_secret_input"_s, u"SN1;evil=1"_s));
    session.screenshot(u"source-form-stalker-phone"_s);
    ASSERT_TRUE(clickVisible(session, u"addSourceSave"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return !visibleText(session, u"addSourceError"_s).isEmpty(); }, 30000));
    // Zero handshakes show that the refusal came from the program's own check and not from the
    // portal.
    EXPECT_EQ(portal.handshakes(), 0);
    EXPECT_TRUE(session.library()->sources().sources().isEmpty());
    session.screenshot(u"source-form-stalker-refused-phone"_s);

    // Without the serial it adds and syncs. The error above the fields moves them as it shows:
    // the field takes the focus itself rather than from a click at a place that may move.
    QQuickItem* serial = visibleItem(session, u"field_secret_input"_s);
    ASSERT_NE(serial, nullptr);
    // Once the focus is set, select-all and Backspace act on this field only; the two checks after
    // them confirm that the serial is empty and the server address is still there.
    serial->forceActiveFocus();
    session.key(Qt::Key_A, Qt::ControlModifier);
    session.key(Qt::Key_Backspace);
    session.settle();
    // If the clearing had failed, the save below would be refused for the same serial again, and
    // this says so sooner.
    ASSERT_EQ(serial->property("text").toString(), QString());
    ASSERT_FALSE(visibleText(session, u"field_server_input"_s).isEmpty());
    ASSERT_TRUE(clickVisible(session, u"addSourceSave"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"addSourceSheet"_s) == nullptr; }, 60000))
        << visibleText(session, u"addSourceError"_s).toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/home"_s; }));
    ASSERT_EQ(session.library()->sources().sources().size(), 1);
    EXPECT_EQ(session.library()->sources().sources().first().type(), IptvSourceType::stalker);
    // At least one and not exactly one: how many handshakes the save and its sync make between
    // them is not fixed by this test.
    EXPECT_GE(portal.handshakes(), 1);

    session.router().push(u"/sources"_s);
    // Unlike the other kinds, this summary ends with the channel count and has no part about VOD.
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return subtitles(session) == QStringList{u"Stalker / Ministra · 3 channels"_s}; }, 60000))
        << subtitles(session).join(u" | "_s).toStdString();
    session.screenshot(u"sources-list-phone"_s);

    // The M3U form at the phone layout.
    ASSERT_TRUE(clickVisible(session, u"sourcesAdd"_s));
    ASSERT_TRUE(clickVisible(session, u"sourceType_m3u"_s));
    // Opens the guide's location field for the picture; the form is not saved, so the Stalker
    // source stays the only one.
    ASSERT_TRUE(pickEpgSource(session, u"__epg_url__"_s));
    session.screenshot(u"source-form-m3u-phone"_s);
}

// Edits once with no PIN set, then tries two menu actions behind the lock. The order matters: with
// the PIN set first, the plain edit would meet the gate as well.
TEST_F(SourcesScreen, EditThroughTheMenuAndTheParentalGate) {
    ScreenSession session;
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* library = session.library();
    test::runTask(library->sources().addM3uSource(u"First"_s, nginx->url(u"/list.m3u"_s)));
    session.router().push(u"/sources"_s);
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleTexts(session, u"sourceName"_s) == QStringList{u"First"_s}; }));

    // Edit: the sheet opens on the source, a new name is saved.
    session.click(visibleInOrder(session, u"sourceMenuButton"_s).value(0));
    ASSERT_TRUE(clickVisible(session, u"sourceMenu_edit"_s));
    ASSERT_TRUE(ScreenSession::waitFor(
        [&] { return visibleText(session, u"addSourceFormTitle"_s) == u"Edit source"_s; }));
    QQuickItem* sheet = visibleItem(session, u"addSourceSheet"_s);
    ASSERT_NE(sheet, nullptr);
    auto* form = sheet->property("form").value<QObject*>();
    // The form must open filled in from the stored source; an empty location here would be saved
    // over the real one.
    EXPECT_EQ(form->property("playlistField").toString(), nginx->url(u"/list.m3u"_s));
    session.click(visibleItem(session, u"field_name_input"_s));
    // Replaces the old name as a whole; typing alone would add to "First".
    session.key(Qt::Key_A, Qt::ControlModifier);
    typeText(session, u"Edited"_s);
    session.screenshot(u"source-form-edit-desktop"_s);
    ASSERT_TRUE(clickVisible(session, u"addSourceSave"_s));
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visibleItem(session, u"addSourceSheet"_s) == nullptr; }, 60000))
        << visibleText(session, u"addSourceError"_s).toStdString();
    // The list still holds one name, so the save changed the source and did not add a second one.
    EXPECT_TRUE(ScreenSession::waitFor(
        [&] { return visibleTexts(session, u"sourceName"_s) == QStringList{u"Edited"_s}; }));

    // A parental PIN, the lock closed: the gate asks for the PIN; refused, it shows its snackbar
    // and opens nothing.
    ParentalLockProvider& lock = session.state()->parental();
    test::runTask(lock.setPin(u"1234"_s));
    // Having a PIN is not enough to be locked, so the session is locked explicitly and the wait
    // below asks for both conditions.
    lock.lockSession();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lock.hasPin() && !lock.unlocked(); }));
    // Takes away any message left from the steps before, so that the one awaited after the cancel
    // can only come from the refusal.
    AppMessenger::instance().clearNow();
    session.click(visibleInOrder(session, u"sourceMenuButton"_s).value(0));
    ASSERT_TRUE(clickVisible(session, u"sourceMenu_edit"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"pinDialog"_s) != nullptr; }));
    session.screenshot(u"sources-gate-desktop"_s);
    // Cancelling counts as a refusal, the same as not knowing the PIN.
    ASSERT_TRUE(clickVisible(session, u"pinCancel"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return AppMessenger::instance().visible(); }));
    EXPECT_EQ(AppMessenger::instance().text(), u"Unlock parental controls to manage sources"_s);
    // An absence can be checked only when the window is at rest; a sheet about to open would
    // otherwise be missed.
    session.settle();
    EXPECT_EQ(visibleItem(session, u"addSourceSheet"_s), nullptr);
    session.click(visibleInOrder(session, u"sourceMenuButton"_s).value(0));
    // Removal goes through the same gate as editing, while the menu itself still opens with the
    // lock closed.
    ASSERT_TRUE(clickVisible(session, u"sourceMenu_delete"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return visibleItem(session, u"pinDialog"_s) != nullptr; }));
    ASSERT_TRUE(clickVisible(session, u"pinCancel"_s));
    session.settle();
    // In the unlocked case the delete entry removes a source without any question, so the count
    // shows that the cancelled gate stopped it.
    EXPECT_EQ(library->sources().sources().size(), 1);
}

// The custom catalogue form at every layout: the API documentation link to the maker's page and
// the form's always-shown scroll bar. On the television the add pill holds the focus on an empty
// list and asks first how the source comes in; pairing is not offered yet.
TEST_F(SourcesScreen, TheCatalogFormLinksItsApiDocumentationAtEveryLayout) {
    // Stands outside the loop, so the host it sets holds for the sessions of all three layouts.
    const zelv::test::ScopedWebHost webHost(u"zelv-web.test"_s);
    // The name labels traces and screenshots; ui is the layout handed to the session. They differ
    // for the phone, which is the desktop setting in a narrow window.
    struct Layout {
        QString name;
        QString ui;
        QSize size;
    };
    const Layout layouts[] = {{u"desktop"_s, u"desktop"_s, {1280, 800}},
                              {u"phone"_s, u"desktop"_s, {412, 915}},
                              {u"tv"_s, u"tv"_s, {1920, 1080}}};
    for (const Layout& layout : layouts) {
        // Adds the layout's name to any failure inside the loop, as the line alone would not tell
        // which round it was.
        SCOPED_TRACE(layout.name.toStdString());
        // A new session for each layout, so every round starts on an empty list. A failing ASSERT
        // ends the whole test, and the layouts after it are not tried.
        ScreenSession session({.layout = layout.ui, .size = layout.size});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        session.router().push(u"/sources"_s);
        ASSERT_TRUE(waitVisible(session, u"SourcesScreen"_s));
        session.settle();
        session.screenshot(u"sources-empty-"_s + layout.name);
        if (layout.ui == u"tv"_s) {
            QQuickItem* add = visibleItem(session, u"sourcesTvAdd"_s);
            ASSERT_NE(add, nullptr);
            // The focus may sit on the pill or on something inside it, and both count. The null
            // check covers the moment before anything has the focus.
            ASSERT_TRUE(ScreenSession::waitFor([&] {
                QQuickItem* focus = session.window()->activeFocusItem();
                return focus && (focus == add || add->isAncestorOf(focus));
            }));
            session.key(Qt::Key_Return);
            ASSERT_TRUE(waitVisible(session, u"sourcesAddChoice"_s));
            QQuickItem* pair = visibleItem(session, u"sourcesAddPair"_s);
            ASSERT_NE(pair, nullptr);
            EXPECT_TRUE(pair->isEnabled());
            session.settle();
            session.screenshot(u"sources-add-choice-tv"_s);
            // Takes the choice that has the focus, which must lead to the same sheet that the add
            // button opens at the other two layouts.
            session.key(Qt::Key_Return);
        } else {
            ASSERT_TRUE(clickVisible(session, u"sourcesAdd"_s));
        }
        ASSERT_TRUE(waitVisible(session, u"addSourceSheet"_s));
        ASSERT_TRUE(clickVisible(session, u"sourceType_custom"_s));
        ASSERT_TRUE(waitVisible(session, u"catalogApiLink"_s));
        QQuickItem* link = visibleItem(session, u"catalogApiLink"_s);
        // Only the scheme and the page's path are fixed here, so the host may differ without
        // breaking the test.
        EXPECT_TRUE(link->property("url").toString().startsWith(u"https://"_s));
        EXPECT_TRUE(link->property("url").toString().endsWith(u"/catalog-api.html"_s));
        EXPECT_EQ(link->property("label").toString(), u"Catalog API documentation"_s);
        QQuickItem* bar = visibleItem(session, u"addSourceScrollBar"_s);
        ASSERT_NE(bar, nullptr);
        // An item can be visible and still have no height, so finding the bar is not enough to
        // show that it is drawn.
        EXPECT_GT(bar->height(), 0);
        session.settle();
        // The layout's name keeps the pictures apart, as in "add-source-catalog-phone"; without it
        // each round would use the same name.
        session.screenshot(u"add-source-catalog-"_s + layout.name);
    }
}
