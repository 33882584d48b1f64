// Finishing the welcome in the program's own window: a profile that wants a tracker linked
// that is not signed in here is offered the link (even when it declined it before), "Connect
// trackers" opens the integrations settings and "Not now" goes home; a profile that wants none
// goes home at once.

#include "library/core/library_provider.h"
#include "library/history/history_theme.h"
#include "library/startup/startup_theme.h"
#include "models/metadata_settings.h"
#include "storage/stores/library_store.h"
#include "support/coro_test.h"
#include "support/screens/interface_session.h"
#include "support/screens/screen_queries.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// Searches depth first and returns the first match, or null. A hidden item ends the search of its
// whole subtree, so a button in a closed dialog is not found.
QQuickItem* buttonLabelled(QQuickItem* root, const QString& label) {
    if (!root || !root->isVisible()) return nullptr;
    // Reading a property an item lacks gives an invalid value, so asking for a valid action passes
    // over plain items that merely carry the same label.
    if (root->property("label").toString() == label && root->property("action").isValid()) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = buttonLabelled(child, label)) return found;
    return nullptr;
}

} // namespace

TEST(WelcomeTrackerOffer, FinishingOffersTheWantedTrackerLinkElseGoesHome) {
    struct Case {
        const char* name;
        bool wantsSimkl;
        bool declinedBefore;
        QString answer; // the dialog's button; empty: no dialog
        QString leadsTo;
    };
    const Case cases[] = {
        {"wanted, connect", true, false, u"Connect trackers"_s, u"/settings/integrations"_s},
        {"wanted and declined before, not now", true, true, u"Not now"_s, u"/home"_s},
        {"none wanted", false, false, QString(), u"/home"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Constructed first but started only after the saves below, so the settings are already
        // stored when the program loads its profile. Without onboarding done it opens on the
        // welcome page.
        ScreenSession session({.onboarded = false});
        // The store lives only in this block and is gone before the program starts. The "none
        // wanted" row writes nothing.
        if (c.wantsSimkl || c.declinedBefore) {
            LibraryStore store(LibraryStore::kDefaultProfileId);
            if (c.wantsSimkl) {
                MetadataSettings::Fields d;
                d.wantSimklLink = true;
                test::runTask(store.saveMetadataSettings(MetadataSettings(d)));
            }
            if (c.declinedBefore) test::runTask(store.saveTrackerLinkPromptDismissed(true));
        }
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        LibraryProvider* lib = session.library();
        // Waits for the deferred part of the startup, so that the tracker check below doesn't run
        // against a half-loaded library.
        ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/welcome"_s; }));
        // An earlier refusal doesn't change this answer: the second row has declinedBefore set and
        // still expects true.
        ASSERT_EQ(lib->history().needsTrackerDeviceLink(), c.wantsSimkl);
        QQuickItem* skip = nullptr;
        // The lambda stores the item it finds, so once the wait succeeds skip is not null.
        ASSERT_TRUE(ScreenSession::waitFor([&] { return (skip = visibleItem(session, u"welcomeSkip"_s)); }));
        session.click(skip);
        // The dialog has to be answered before the route can be checked. In the row without an
        // answer, reaching /home is itself the wait.
        if (!c.answer.isEmpty()) {
            ASSERT_TRUE(waitVisible(session, u"shellDialogTitle"_s, 20000));
            EXPECT_EQ(visibleText(session, u"shellDialogTitle"_s), u"Link trackers on this device?"_s);
            session.screenshot(u"welcome-tracker-offer"_s);
            QQuickItem* button = buttonLabelled(session.window()->contentItem(), c.answer);
            ASSERT_NE(button, nullptr);
            session.click(button);
        }
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == c.leadsTo; }))
            << session.router().currentPath().toStdString();
        // Onboarding counts as finished whichever button was pressed, and also when no dialog came
        // up.
        EXPECT_TRUE(lib->onboardingCompleted());
        EXPECT_FALSE(visibleItem(session, u"shellDialog"_s));
    }
}
