/*
 * Replaces real services with in-memory objects that a test sets up through public fields and
 * inspects afterwards. The service fakes accept the same Journal, a shared list of "service:event"
 * lines, so steps taken by different services end up in one comparable sequence; the presenter,
 * link library and pairing client keep lists of their own instead. Calls that have nothing to
 * script finish at once with a neutral result. Where timing matters the test drives it: a
 * confirmation can be held until release(), and the finishLoading() methods end a pending load and
 * then tell the listeners.
 */
#pragma once

// Fakes of the application state's services, the dialog presenter and the link flows'
// library. Each may write what it is asked to a shared journal, so tests can check the order.

#include "app/dialogs/dialog_presenter.h"
#include "app/links/link_library.h"
#include "app/services/app_services.h"
#include "foundation/async/promise.h"
#include "l10n/app_localizations_delegate.h"
#include "l10n/localization_scope.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <deque>
#include <memory>

namespace zelv::test {

using Journal = std::shared_ptr<QStringList>;

// A null journal turns recording off, so a fake can be built without one. The text is read as
// Latin-1, which suits the plain literals passed here.
inline void note(const Journal& journal, const char* line) {
    if (journal) journal->append(QString::fromLatin1(line));
}

// A parental lock whose answers come straight from its fields. Its PIN and hide-list setters
// change nothing, so a test alters the state by writing the fields directly.
class FakeParentalLock final : public ParentalLockProvider {
public:
    // The note goes through m_journal because the parameter has already been moved from and would
    // be null here.
    explicit FakeParentalLock(Journal journal = {}) : m_journal(std::move(journal)) {
        note(m_journal, "parental:create");
    }
    // Loaded by default. A test that needs the pending state sets this to false and later calls
    // finishLoading().
    bool isLoaded = true;
    bool pin = false;
    bool isUnlocked = false;
    // Item ids hidden regardless of the PIN, unlock and loading state; the adult and live channel
    // checks use the same set.
    QSet<QString> hiddenIds;

    QCoro::Task<> load() override {
        note(m_journal, "parental:load");
        co_return;
    }
    bool loaded() const override { return isLoaded; }
    bool hasPin() const override { return pin; }
    bool unlocked() const override { return isUnlocked; }
    bool isItemHidden(const MediaItem& item) const override { return hiddenIds.contains(item.id()); }
    bool isSourceIdHidden(const QString& id) const override {
        // With a PIN set and the session locked, a lock that is still loading hides every source
        // with an id, and a loaded one hides just those listed. For example, with pin true,
        // isUnlocked false and an empty hiddenSources, "a" is hidden while isLoaded is false and
        // visible once it is true. Without a PIN, or when unlocked, nothing is hidden.
        return pin && !isUnlocked && (!isLoaded ? !id.isEmpty() : hiddenSources.contains(id));
    }
    // Read by isSourceIdHidden() only once loaded; hiddenSourceIds() returns it in any state.
    QSet<QString> hiddenSources;
    bool lockOnResume() const override { return false; }
    bool hideSourceAdult() const override { return true; }
    QStringList hiddenSourceIds() const override {
        // The order comes from a QSet and is unspecified, so compare the result as a set or sort
        // it first.
        return QStringList(hiddenSources.cbegin(), hiddenSources.cend());
    }
    QStringList hiddenLiveCategoryIds() const override { return {}; }
    bool isAdultItemHidden(const MediaItem& item) const override { return isItemHidden(item); }
    bool isLiveChannelHidden(const MediaItem& item) const override { return isItemHidden(item); }
    // Ignores the name: until the lock has loaded, each group counts as hidden, even one without a
    // name.
    bool isGroupNameHidden(const std::optional<QString>&) const override { return !isLoaded; }
    QList<IptvCategory> filterCategories(const QList<IptvCategory>& c) const override { return c; }
    QList<IptvCategory> filterLiveCategories(const QList<IptvCategory>& c) const override { return c; }
    QStringList hiddenLiveGroupNames() const override { return {}; }
    QString lockFilterStamp() const override { return QString(); }
    // No PIN is ever accepted here. To play an unlocked session, set isUnlocked instead.
    QCoro::Task<bool> unlock(QString) override { co_return false; }
    QCoro::Task<bool> verifyOnly(QString) override { co_return false; }
    QCoro::Task<> setPin(QString) override { co_return; }
    QCoro::Task<bool> clearPin(QString) override { co_return false; }
    QCoro::Task<> setLockOnResume(bool) override { co_return; }
    QCoro::Task<> setHideSourceAdult(bool) override { co_return; }
    void lockSession() override {}
    QCoro::Task<> toggleHiddenSourceId(QString) override { co_return; }
    QCoro::Task<> setHiddenSourceIds(QStringList) override { co_return; }
    QCoro::Task<> toggleHiddenLiveCategory(IptvCategory) override { co_return; }
    QCoro::Task<> setHiddenLiveCategoryIds(QStringList) override { co_return; }
    void syncCategoryNames(const QList<IptvCategory>&) override {}
    void onAppResumed() override {}
    QCoro::Task<> bindProfile(QString) override { co_return; }
    void dispose() override {
        note(m_journal, "parental:dispose");
        disposeNotifier();
    }
    void finishLoading() {
        // The flag changes before the notification, so a listener that asks loaded() or
        // isSourceIdHidden() from its callback already gets the loaded answer.
        isLoaded = true;
        notifyListeners();
    }

private:
    Journal m_journal;
};

// Leaves a trace of its creation, bootstrap and disposal; profile binding, reloads and refreshes
// are accepted silently.
class FakeSports final : public SportsProvider {
public:
    explicit FakeSports(Journal journal) : m_journal(std::move(journal)) { note(m_journal, "sports:create"); }
    QCoro::Task<> bootstrap() override {
        note(m_journal, "sports:bootstrap");
        co_return;
    }
    QCoro::Task<> bindProfile(QString) override { co_return; }
    QCoro::Task<> reloadFromStore() override { co_return; }
    void dispose() override {
        note(m_journal, "sports:dispose");
        disposeNotifier();
    }
    void refreshToday(bool) override {}

private:
    Journal m_journal;
};

class FakeMultiView final : public MultiViewProvider {
public:
    explicit FakeMultiView(Journal journal) : m_journal(std::move(journal)) {
        note(m_journal, "multiView:create");
    }
    void attachPlayback(PlaybackProvider* playback) override {
        // Attaching null gets a line of its own, so a test can tell detaching the player from
        // attaching one.
        note(m_journal, playback ? "multiView:attach" : "multiView:attach-none");
    }
    void exit() override {}
    void dispose() override {
        note(m_journal, "multiView:dispose");
        disposeNotifier();
    }

private:
    Journal m_journal;
};

// Caption settings that stay at their defaults: the updates are accepted but not stored, so
// settings() returns the same values throughout.
class FakeCaptions final : public CaptionStyleProvider {
public:
    explicit FakeCaptions(Journal journal) : m_journal(std::move(journal)) {
        note(m_journal, "captions:create");
    }
    // Returns a reference to a member, so it is valid only as long as this fake lives.
    const CaptionStyleSettings& settings() const override { return m_settings; }
    const QList<CustomCaptionFont>& customFonts() const override { return m_fonts; }
    bool loading() const override { return false; }
    std::optional<QString> extraFontsDir() const override { return std::nullopt; }
    QCoro::Task<> bindProfile(QString) override { co_return; }
    QCoro::Task<> reloadFromStore() override { co_return; }
    QCoro::Task<> update(CaptionStyleSettings) override { co_return; }
    QCoro::Task<> setPreferAss(bool) override { co_return; }
    QCoro::Task<> applyPreset(CaptionPreset) override { co_return; }
    QCoro::Task<> tweak(std::function<CaptionStyleSettings(CaptionStyleSettings)>) override { co_return; }
    QCoro::Task<bool> addCustomFontByName(QString) override { co_return false; }
    QCoro::Task<std::optional<QString>> importFontFile(QString) override { co_return std::nullopt; }
    QCoro::Task<> removeCustomFont(CustomCaptionFont) override { co_return; }
    void dispose() override {
        note(m_journal, "captions:dispose");
        disposeNotifier();
    }

private:
    Journal m_journal;
    CaptionStyleSettings m_settings;
    QList<CustomCaptionFont> m_fonts;
};

// An update check with a scripted outcome: nothing on offer, the update in offer, or a failure.
class FakeUpdates final : public UpdateProvider {
public:
    explicit FakeUpdates(Journal journal) : m_journal(std::move(journal)) {
        note(m_journal, "updates:create");
    }
    std::optional<AppUpdateInfo> offer;
    bool fail = false;
    int checks = 0;
    QCoro::Task<> loadPackageInfo() override { co_return; }
    QCoro::Task<std::optional<AppUpdateInfo>> check(bool) override {
        // Counted before the failure branch, so failed checks are included in the number.
        ++checks;
        // Since check() is a coroutine, the exception is kept in the task and reaches the caller
        // when it awaits the result, not at the call itself.
        if (fail) throw std::runtime_error("manifest unreadable");
        co_return offer;
    }
    QCoro::Task<> download() override { co_return; }
    QCoro::Task<> install() override { co_return; }
    QCoro::Task<> skipAvailable() override { co_return; }
    void dispose() override { note(m_journal, "updates:dispose"); }

private:
    Journal m_journal;
};

// Keeps what the tray was given, so a test can act as the user by invoking the stored callbacks.
class FakeTray final : public DesktopTrayService {
public:
    explicit FakeTray(Journal journal) : m_journal(std::move(journal)) {}
    // Empty until start() has run; calling it earlier throws std::bad_function_call. The same
    // holds for onOpenSettings.
    std::function<QCoro::Task<>()> onQuit;
    std::function<void()> onOpenSettings;
    PlaybackProvider* playback = nullptr;
    // One entry for each setLabels() call, oldest first, so a change of language can be seen as a
    // further entry.
    QList<TrayLabels> labels;

    QCoro::Task<> start(std::function<QCoro::Task<>()> quit, std::function<void()> settings) override {
        note(m_journal, "tray:start");
        onQuit = std::move(quit);
        onOpenSettings = std::move(settings);
        co_return;
    }
    void bindPlayback(PlaybackProvider* p) override {
        note(m_journal, "tray:bindPlayback");
        playback = p;
    }
    QCoro::Task<> setLabels(TrayLabels l) override {
        labels << l;
        co_return;
    }
    QCoro::Task<> dispose() override {
        note(m_journal, "tray:dispose");
        co_return;
    }

private:
    Journal m_journal;
};

// Its start, locale binding and disposal go to the journal, while syncs are only counted, which
// keeps repeated ones out of the order being checked.
class FakeDiscord final : public DiscordPresenceService {
public:
    explicit FakeDiscord(Journal journal) : m_journal(std::move(journal)) {}
    int syncs = 0;
    void bindLocale(LocaleController*) override { note(m_journal, "discord:bindLocale"); }
    QCoro::Task<> start() override {
        note(m_journal, "discord:start");
        co_return;
    }
    void sync(PlaybackProvider*) override { ++syncs; }
    QCoro::Task<> dispose() override {
        note(m_journal, "discord:dispose");
        co_return;
    }

private:
    Journal m_journal;
};

// Answers dialogs as the test scripts them; records what was shown.
class FakePresenter final : public DialogPresenter {
public:
    // One dialog as it was requested. showUpdateDialog() adds the kind "update" with the version
    // name as its title; "sheet" and "pin" entries have neither title nor body.
    struct Shown {
        QString kind; // "confirm", "alert", "sheet", "pin"
        QString title;
        QString body;
    };

    bool ready = true;
    bool context = true;
    // Confirmations: each answer in turn; "action" runs the dialog's action and answers
    // completed, or cancel when it fails (recording the failure); "hold" waits for release().
    std::deque<QString> confirmAnswers;
    AlertAnswer alertAnswer = AlertAnswer::button;
    bool sheetAnswer = false;
    bool pinAnswer = false;
    std::vector<Shown> shown;
    QStringList snackBars;
    QStringList failures;
    // Set while a confirmation is on hold, and empty otherwise. There is room for one: a second
    // "hold" replaces the first promise, which release() can then no longer reach.
    std::optional<Promise<ConfirmAnswer>> held;

    // The root view's language; English when unset.
    LocalizationScope* scope = nullptr;

    bool navigatorReady() const override { return ready; }
    bool hasContext() const override { return context; }
    const AppLocalizations& l10n() const override {
        return scope ? scope->catalogue() : appLocalizationsForLanguageCode(u"en");
    }

    QCoro::Task<ConfirmAnswer> confirm(ConfirmDialog dialog) override {
        // Recorded before any waiting. A QCoro::Task starts running at the call, so the entry is
        // there even while the answer is still on hold.
        shown.push_back({QStringLiteral("confirm"), dialog.title, dialog.body});
        // An exhausted script answers "cancel", so a dialog the test did not expect never runs its
        // action.
        const QString answer = confirmAnswers.empty() ? QStringLiteral("cancel") : confirmAnswers.front();
        if (!confirmAnswers.empty()) confirmAnswers.pop_front();
        if (answer == QLatin1String("hold")) {
            held.emplace();
            // The coroutine waits on its own copy because release() empties held before it
            // completes the promise.
            const Promise<ConfirmAnswer> promise = *held;
            co_return co_await promise;
        }
        if (answer == QLatin1String("action")) {
            try {
                // The dialog is a by-value parameter and so lives in the coroutine's frame, which
                // keeps its action valid across this wait.
                co_await dialog.run();
            } catch (const std::exception& e) {
                const QString text = QString::fromUtf8(e.what());
                // A dialog without describeFailure has the raw exception text recorded. Exceptions
                // not derived from std::exception are not caught and go on to the caller.
                failures << (dialog.describeFailure ? dialog.describeFailure(text) : text);
                co_return ConfirmAnswer::cancel;
            }
            co_return ConfirmAnswer::completed;
        }
        // Any other text, a misspelt one included, counts as cancel.
        co_return answer == QLatin1String("edit") ? ConfirmAnswer::edit : ConfirmAnswer::cancel;
    }
    QCoro::Task<AlertAnswer> alert(AlertDialog dialog) override {
        shown.push_back({QStringLiteral("alert"), dialog.title, dialog.body});
        co_return alertAnswer;
    }
    QCoro::Task<bool> addSourceSheet(ZelvSourceAddRequest) override {
        shown.push_back({QStringLiteral("sheet"), {}, {}});
        co_return sheetAnswer;
    }
    QCoro::Task<bool> unlockParentalForSources() override {
        shown.push_back({QStringLiteral("pin"), {}, {}});
        co_return pinAnswer;
    }
    void snackBar(const QString& text) override { snackBars << text; }
    bool open = false;
    bool dialogOpen() const override { return open; }
    QCoro::Task<> showUpdateDialog(AppUpdateInfo update) override {
        shown.push_back({QStringLiteral("update"), update.versionName(), {}});
        co_return;
    }

    // Answers the confirmation on hold; without one it does nothing.
    void release(ConfirmAnswer answer) {
        if (!held) return;
        Promise<ConfirmAnswer> promise = *held;
        // Cleared before completing, so that if the resumed code opens another held confirmation,
        // its new promise is not wiped out here.
        held.reset();
        promise.complete(answer);
    }
    // Has one title per entry of shown, with empty strings for sheets and PIN prompts, so the
    // indexes of both lists match.
    QStringList titles() const {
        QStringList list;
        for (const Shown& s : shown)
            list << s.title;
        return list;
    }
};

// A library that logs each add, resync and upsert as one line of text and can be told to fail
// them. The add calls do not touch sourceList; a test that needs sources fills it itself.
class FakeLinkLibrary final : public LinkLibrary {
public:
    bool isLoading = false;
    bool onboarded = true;
    QList<IptvSource> sourceList;
    QList<MediaItem> localMedia;
    QList<MediaItem> items;
    QStringList calls;
    std::optional<QString> failWith; // every library call fails with this message

    bool loading() const override { return isLoading; }
    bool onboardingCompleted() const override { return onboarded; }
    // Does not go through record(), so it succeeds even when failWith is set.
    QCoro::Task<> completeOnboarding() override {
        calls << QStringLiteral("completeOnboarding");
        onboarded = true;
        co_return;
    }
    QList<IptvSource> sources() const override { return sourceList; }
    QCoro::Task<> addCustomCatalogSource(QString url, QString name) override {
        co_await record(QStringLiteral("addCustom ") + url + QLatin1Char(' ') + name);
    }
    QCoro::Task<> addM3uSource(QString name, QString url, std::optional<QString> epg) override {
        co_await record(QStringLiteral("addM3u ") + name + QLatin1Char(' ') + url + QLatin1Char(' ') +
                        epg.value_or(QStringLiteral("-")));
    }
    QCoro::Task<> addXtreamSource(QString server, std::optional<QString> alt, QString name, QString user,
                                  QString password) override {
        // The fields follow the order of the parameters, with "-" in the second place when there
        // is no alternative server.
        co_await record(QStringLiteral("addXtream ") + server + QLatin1Char(' ') +
                        alt.value_or(QStringLiteral("-")) + QLatin1Char(' ') + name + QLatin1Char(' ') +
                        user + QLatin1Char(' ') + password);
    }
    QCoro::Task<> addStalkerSource(QString mac, QString name, QString portal,
                                   std::optional<QString> serial) override {
        co_await record(QStringLiteral("addStalker ") + mac + QLatin1Char(' ') + name + QLatin1Char(' ') +
                        portal + QLatin1Char(' ') + serial.value_or(QStringLiteral("-")));
    }
    QCoro::Task<> resyncSource(QString sourceId) override {
        co_await record(QStringLiteral("resync ") + sourceId);
    }
    QCoro::Task<MediaItem> upsertExternalMedia(MediaItem item) override {
        // A scripted failure is thrown from this wait, so localMedia stays unchanged in that case.
        co_await record(QStringLiteral("upsert ") + item.playUrl());
        // The play URL is the identity. When it is already stored, the stored item is returned and
        // the new one dropped, so opening the same link twice leaves one entry.
        for (const MediaItem& existing : localMedia)
            if (existing.playUrl() == item.playUrl()) co_return MediaItem(existing);
        localMedia << item;
        co_return item;
    }
    std::optional<MediaItem> itemById(const QString& id) const override {
        for (const MediaItem& item : items)
            if (item.id() == id) return item;
        return std::nullopt;
    }
    QList<MediaItem> liveChannels() const override { return {}; }
    MediaItem resolveLiveChannel(const MediaItem& channel) const override { return channel; }

    void finishLoading() {
        isLoading = false;
        notifyListeners();
    }

private:
    QCoro::Task<> record(QString call) {
        // Logged before the failure is thrown, so calls also shows attempts that failed.
        calls << call;
        if (failWith) throw std::runtime_error(failWith->toStdString());
        co_return;
    }
};

// Reads the links the test registered.
class FakeLinkParsers final : public DeepLinkParsers {
public:
    QHash<QString, ZelvSourceAddRequest> sourceLinks;
    QHash<QString, ZelvPairRequest> pairLinks;
    std::optional<ZelvSourceAddRequest> parseSourceAddLink(const QUrl& url) const override {
        // The lookup key is QUrl::toString(), which may differ from the text the URL was made
        // from, for example in percent-encoding. Register links under that form.
        const auto it = sourceLinks.find(url.toString());
        if (it == sourceLinks.end()) return std::nullopt;
        return *it;
    }
    std::optional<ZelvPairRequest> parsePairLink(const QUrl& url) const override {
        const auto it = pairLinks.find(url.toString());
        if (it == pairLinks.end()) return std::nullopt;
        return *it;
    }
};

// Collects the pairing requests it is asked to open, in order, and reports each as done at once.
class FakePairClient final : public DevicePairClient {
public:
    QList<ZelvPairRequest> opened;
    QCoro::Task<> open(ZelvPairRequest request) override {
        opened << request;
        co_return;
    }
};

} // namespace zelv::test
