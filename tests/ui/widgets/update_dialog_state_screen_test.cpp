/*
 * Tests the update dialog from its rules up to the screen. The first tests call the static
 * functions for flags, labels, arrow keys and release notes directly, with no window. The screen
 * tests start an interface session whose updater is a fake; the session owns it, and the test
 * keeps a plain pointer to push states and read counters. Each pushed state travels through the
 * provider to the dialog's state and from there to the items the test looks up by name.
 */
#include "services/app_services/update_provider.h"
#include "support/screens/interface_session.h"
#include "ui/widgets/release_notes.h"
#include "ui/widgets/ui_localization.h"
#include "ui/widgets/update_dialog_state.h"

#include <QDesktopServices>
#include <QQuickItem>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// The version and code come back in the dialog's version line, and the bold word shows that the
// notes are rendered and not shown as plain Markdown.
AppUpdateInfo offer(QString changelog = u"## What's new\n\n- Faster **guide**"_s) {
    return AppUpdateInfo({.versionName = u"1.5.0"_s, .versionCode = 1050, .changelog = std::move(changelog)});
}

// The one fake of these tests: an updater whose state the test moves.
class FakeUpdater final : public UpdateProvider {
public:
    // Offered by check(); a test that wants other notes replaces it before the session gets the
    // updater.
    std::optional<AppUpdateInfo> offered = offer();
    bool failDownload = false;
    int downloads = 0;
    int installs = 0;
    int skips = 0;

    FakeUpdater() { setState({.currentLabel = u"1.4.2 (1042)"_s, .currentVersionCode = 1042}); }
    // Each call passes a fresh state, so the installed version has to be filled in again or the
    // "You have" line would lose it. Fields the caller leaves out fall back to their defaults: a
    // move without errorText clears an earlier error.
    void move(UpdateState state) {
        state.currentLabel = u"1.4.2 (1042)"_s;
        state.currentVersionCode = 1042;
        setState(std::move(state));
    }
    QCoro::Task<> loadPackageInfo() override { co_return; }
    // The offer goes out twice, as the published state and as the result, so a caller may rely on
    // either. The argument makes no difference here.
    QCoro::Task<std::optional<AppUpdateInfo>> check(bool) override {
        move({.status = UpdateStatus::available, .available = offered});
        co_return offered;
    }
    QCoro::Task<> download() override {
        // Counted before the outcome is decided, so a test can wait for the attempt even when it
        // fails.
        ++downloads;
        if (failDownload) {
            // The state with the error is published before the throw: the dialog's error text
            // comes from the state, and going back to available brings the primary button back.
            // The exception itself is kept in the task and reaches whoever awaits it.
            move({.status = UpdateStatus::available,
                  .available = offered,
                  .errorText = u"Download failed: 503"_s});
            throw std::runtime_error("Download failed: 503");
        }
        move({.status = UpdateStatus::readyToInstall, .available = offered});
        co_return;
    }
    // Only counts; the state stays as it was, so a test that wants the installing state has to
    // move there itself.
    QCoro::Task<> install() override {
        ++installs;
        co_return;
    }
    QCoro::Task<> skipAvailable() override {
        ++skips;
        co_return;
    }
    void dispose() override {}
};

// Takes what the program hands the system browser.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;
    // QDesktopServices calls the handler by its method name with one QUrl, so this has to be
    // invokable and keep that signature.
    Q_INVOKABLE void open(const QUrl& url) { opened.append(url); }
};

} // namespace

// Busy and secondary are separate flags: a required update is not busy, yet it hides the secondary
// buttons, as each busy state does.
TEST(UpdateDialogRules, FlagsAndLabelsFollowTheUpdatersState) {
    struct Case {
        QString name;
        UpdateState state;
        bool busy;
        bool secondary;
        QString primary;
    };
    // Progress is a share of one: 0.37 reads "Downloading 37%". While it is unset the label has no
    // number. In-app support changes only the label of the ready state.
    const QList<Case> cases = {
        {u"offered"_s, {.status = UpdateStatus::available}, false, true, u"Download & install"_s},
        {u"required"_s,
         {.status = UpdateStatus::available, .required = true},
         false,
         false,
         u"Download & install"_s},
        {u"checking"_s, {.status = UpdateStatus::checking}, true, false, u"Download & install"_s},
        {u"37 %"_s,
         {.status = UpdateStatus::downloading, .progress = 0.37},
         true,
         false,
         u"Downloading 37%"_s},
        {u"before any progress"_s, {.status = UpdateStatus::downloading}, true, false, u"Downloading…"_s},
        {u"ready"_s, {.status = UpdateStatus::readyToInstall}, false, true, u"Install"_s},
        {u"ready, in-app"_s,
         {.status = UpdateStatus::readyToInstall, .supportsInAppUpdates = true},
         false,
         true,
         u"Install & restart"_s},
        {u"installing"_s, {.status = UpdateStatus::installing}, true, false, u"Installing…"_s},
    };
    // The expected labels are the English texts of this catalogue.
    const AppLocalizations& l10n = uiLocalization().catalogue();
    for (const Case& c : cases) {
        const UpdateDialogState::Flags flags = UpdateDialogState::flagsFor(c.state);
        EXPECT_EQ(flags.busy, c.busy) << c.name.toStdString();
        EXPECT_EQ(flags.secondaryShown, c.secondary) << c.name.toStdString();
        EXPECT_EQ(UpdateDialogState::primaryLabelFor(l10n, c.state), c.primary) << c.name.toStdString();
    }
}

// The third column says whether the secondary buttons are shown; without them the arrows have
// nowhere to go and the focus stays on the primary button.
TEST(UpdateDialogRules, TelevisionArrowsMoveBetweenTheUsableButtons) {
    using N = UpdateDialogState::Node;
    struct Case {
        int key;
        N from;
        bool secondary;
        N to;
    };
    // Right steps through later, ignore and primary in turn, while Left and Up from primary go
    // straight to later. Return is no arrow key, so it gives none and no move.
    const QList<Case> cases = {
        {Qt::Key_Left, N::primary, true, N::later},     {Qt::Key_Up, N::primary, true, N::later},
        {Qt::Key_Right, N::later, true, N::ignore},     {Qt::Key_Right, N::ignore, true, N::primary},
        {Qt::Key_Down, N::later, true, N::primary},     {Qt::Key_Left, N::primary, false, N::primary},
        {Qt::Key_Right, N::primary, false, N::primary}, {Qt::Key_Return, N::primary, true, N::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateDialogState::tvFocusAfter(c.key, c.from, c.secondary), c.to) << c.key;
}

// Release notes come from outside the program, so only http and https links, emphasis and headings
// may become markup; the rest has to end as text.
TEST(ReleaseNotesRules, OutsideNotesNeverFetchOrRunAnything) {
    const QString http = ReleaseNotes::toRichText(u"See [the site](https://127.0.0.1/notes)."_s);
    EXPECT_TRUE(http.contains(u"<a href=\"https://127.0.0.1/notes\""_s)) << http.toStdString();
    // Other schemes show as their text.
    for (const QString& link :
         {u"javascript:alert(1)"_s, u"file:///etc/passwd"_s, u"zelv://add?type=m3u"_s}) {
        // Each link keeps its label but gets no anchor, so there is nothing to click.
        const QString html = ReleaseNotes::toRichText(u"[click](%1)"_s.arg(link));
        EXPECT_FALSE(html.contains(u"<a "_s)) << html.toStdString();
        EXPECT_TRUE(html.contains(u"click"_s));
    }
    // A picture is its alt text; nothing to fetch.
    const QString image = ReleaseNotes::toRichText(u"![the new guide](http://127.0.0.1:9/shot.png)"_s);
    // Neither the tag nor the address may survive: an image tag in rich text could make the view
    // load it.
    EXPECT_FALSE(image.contains(u"<img"_s)) << image.toStdString();
    EXPECT_FALSE(image.contains(u"shot.png"_s));
    EXPECT_TRUE(image.contains(u"the new guide"_s));
    // Raw HTML is text.
    const QString raw =
        ReleaseNotes::toRichText(u"<img src=x onerror=y> and <b>bold</b>\n\n<div>block</div>"_s);
    // Covers both forms Markdown knows, raw tags inside a paragraph and a block of its own. Both
    // have to come out escaped, so the reader sees the tags as typed.
    EXPECT_FALSE(raw.contains(u"<img"_s)) << raw.toStdString();
    EXPECT_FALSE(raw.contains(u"<b>bold"_s));
    EXPECT_TRUE(raw.contains(u"&lt;b&gt;bold&lt;/b&gt;"_s));
    EXPECT_TRUE(raw.contains(u"&lt;div&gt;block&lt;/div&gt;"_s));
    // Headings and emphasis keep their look.
    const QString styled = ReleaseNotes::toRichText(u"### Fixes\n\n*quick* and **strong**"_s);
    EXPECT_TRUE(styled.contains(u"color:#F43F5E"_s));
    EXPECT_TRUE(styled.contains(u"<i>quick</i>"_s));
    EXPECT_TRUE(styled.contains(u"<b>strong</b>"_s));
}

TEST(UpdateDialogScreen, TheStartUpOfferOpensTheDialog) {
    // Filled in by the factory below, which captures it by reference; it has to be declared before
    // the session. It does not own the updater, so it is good only while the session lives.
    FakeUpdater* updater = nullptr;
    ScreenSession session({.createUpdates = [&updater]() -> std::unique_ptr<UpdateProvider> {
        auto made = std::make_unique<FakeUpdater>();
        updater = made.get();
        return made;
    }});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_NE(updater, nullptr);
    QQuickItem* dialog = session.find(u"shellDialog"_s);
    // Waits for both the visible frame and its content, as the offer arrives only after the
    // start-up check has run.
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return dialog->isVisible() && session.find(u"updateDialog"_s); }));
    EXPECT_EQ(session.texts(u"updateTitle"_s), QStringList{u"Update available"_s});
    EXPECT_EQ(session.texts(u"updateVersionLine"_s),
              QStringList{u"ZELV 1.5.0 (1050) is available.\nYou have 1.4.2 (1042)."_s});
    const QString notes = session.texts(u"updateNotes"_s).value(0);
    EXPECT_TRUE(notes.contains(u"<b>guide</b>"_s)) << notes.toStdString();
    session.screenshot(u"update-dialog"_s);

    // A download at 37 %: the secondary buttons go, the primary and the meter read the share.
    updater->move({.status = UpdateStatus::downloading, .available = updater->offered, .progress = 0.37});
    // Both items are looked up once and used again below, after the state has changed back.
    QQuickItem* later = session.find(u"updateLater"_s);
    QQuickItem* primary = session.find(u"updatePrimary"_s);
    EXPECT_FALSE(later->isVisible());
    EXPECT_FALSE(primary->isEnabled());
    EXPECT_EQ(primary->property("label").toString(), u"Downloading 37%"_s);
    EXPECT_EQ(session.texts(u"updateMeterText"_s), QStringList{u"Downloading 37%"_s});
    session.screenshot(u"update-dialog-downloading"_s);

    // A failed download: the dialog stays, the primary button is back and the error shows.
    updater->move({.status = UpdateStatus::available, .available = updater->offered});
    // Set before the click, because the fake decides the outcome as soon as the download starts.
    updater->failDownload = true;
    session.click(primary);
    // The fake counts, publishes the error and throws without suspending in between, so once the
    // counter reads 1 the checks below need no further wait.
    ASSERT_TRUE(ScreenSession::waitFor([&] { return updater->downloads == 1; }));
    EXPECT_TRUE(dialog->isVisible());
    // The button reads "Download & install", but a failed download must not go on to the install
    // step.
    EXPECT_EQ(updater->installs, 0);
    EXPECT_EQ(session.texts(u"updateError"_s), QStringList{u"Download failed: 503"_s});
    EXPECT_EQ(primary->property("label").toString(), u"Download & install"_s);
    EXPECT_TRUE(primary->isEnabled());

    // "Later" closes it.
    EXPECT_EQ(later->property("label").toString(), u"Later"_s);
    session.click(later);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return !dialog->isVisible(); }));
}

TEST(UpdateDialogScreen, ARequiredUpdateOffersOnlyThePrimaryButtonAndLinksOpenInTheBrowser) {
    FakeUpdater* updater = nullptr;
    ScreenSession session({.createUpdates = [&updater]() -> std::unique_ptr<UpdateProvider> {
        auto made = std::make_unique<FakeUpdater>();
        // Set before the session takes the updater, so the first check already offers these notes:
        // one https link to keep and one ftp link to refuse.
        made->offered = offer(u"Read [more](https://127.0.0.1/more) or [this](ftp://127.0.0.1/x)"_s);
        updater = made.get();
        return made;
    }});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"updateDialog"_s) != nullptr; }));
    // The fake's check leaves required unset, so the dialog first opens as an ordinary offer and
    // turns into a required one here.
    updater->move({.status = UpdateStatus::available, .available = updater->offered, .required = true});
    EXPECT_EQ(session.texts(u"updateTitle"_s), QStringList{u"Update required"_s});
    EXPECT_FALSE(session.find(u"updateLater"_s)->isVisible());
    EXPECT_FALSE(session.find(u"updateIgnore"_s)->isVisible());
    EXPECT_TRUE(session.find(u"updatePrimary"_s)->isVisible());

    // Links go to the system browser, http and https only.
    UrlCatcher catcher;
    // Handlers are registered for both schemes, so a wrongly opened ftp link would land in the
    // catcher and fail the comparison below instead of going to the system.
    QDesktopServices::setUrlHandler(u"https"_s, &catcher, "open");
    QDesktopServices::setUrlHandler(u"ftp"_s, &catcher, "open");
    auto* state = session.state()->dialogsObject()->updateDialog();
    ASSERT_NE(state, nullptr);
    // Calls the state directly instead of clicking in the text, so the refusal is checked in
    // openLink() itself and not only in how the notes are rendered.
    state->openLink(u"https://127.0.0.1/more"_s);
    state->openLink(u"ftp://127.0.0.1/x"_s);
    // The handlers are registered for the whole process while the catcher is a local object, so
    // they are removed before it goes out of scope.
    QDesktopServices::unsetUrlHandler(u"https"_s);
    QDesktopServices::unsetUrlHandler(u"ftp"_s);
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(u"https://127.0.0.1/more"_s)});
    // The refused link is dropped when the notes are rendered too: its address does not appear
    // even as text.
    EXPECT_FALSE(state->notes().contains(u"ftp://"_s)) << state->notes().toStdString();
}

#include "update_dialog_state_screen_test.moc"
