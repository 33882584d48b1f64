/*
 * Drives the tray service with its system tray switched off, so its entries and callbacks can be
 * checked without a desktop. Labels, playback and the two callbacks feed one list of entries, and
 * dispose cuts the callbacks off.
 */
#include "app/desktop/tray_service.h"
#include "support/coro_test.h"

#include "../services/fake_app_services.h"

#include <gtest/gtest.h>

using namespace zelv;
using namespace zelv::test;
using namespace Qt::StringLiterals;

TEST(SystemTrayService, WithoutASystemTrayItShowsNothingYetKeepsItsEntries) {
    SystemTrayService tray(false);
    int quits = 0;
    int settings = 0;
    test::runTask(tray.start(
        [&quits]() -> QCoro::Task<> {
            ++quits;
            co_return;
        },
        [&settings] { ++settings; }));
    EXPECT_FALSE(tray.active());
    EXPECT_EQ(tray.entries(), (QStringList{u"Open"_s, u"Settings"_s, u"Quit"_s}));

    // The pause entry shows while something plays; labels follow the language.
    PlaybackProvider playback;
    MediaItem::Data film;
    film.id = u"f1"_s;
    film.title = u"Film"_s;
    film.playUrl = u"http://127.0.0.1:1/f1.mp4"_s;
    // The item is placed straight into the state, so the film counts as current without its
    // address being opened.
    playback.state().item = MediaItem(film);
    tray.bindPlayback(&playback);
    test::runTask(tray.setLabels({.open = u"Öffnen"_s,
                                  .pause = u"Pause"_s,
                                  .quit = u"Beenden"_s,
                                  .resume = u"Fortsetzen"_s,
                                  .settings = u"Einstellungen"_s}));
    // The pause entry sits second, between open and settings, and carries the pause label rather
    // than the resume one.
    EXPECT_EQ(tray.entries(), (QStringList{u"Öffnen"_s, u"Pause"_s, u"Einstellungen"_s, u"Beenden"_s}));

    tray.openSettings();
    tray.quit();
    // Gives work posted to the event loop a turn before the counts are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(quits, 1);

    // After dispose the callbacks are gone.
    test::runTask(tray.dispose());
    tray.quit();
    tray.openSettings();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(settings, 1);
}
