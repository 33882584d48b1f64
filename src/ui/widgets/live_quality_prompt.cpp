/*
 * Decides which copy of a live channel to use, asking through a LiveQualityPrompt where the user
 * has a say. promptLiveQualityIfNeeded() serves playback and returns an item on each path;
 * showLiveQualityPicker() serves an explicit request and may return none. Both fetch the copies,
 * build the rows with choicesOf() in the same order, and turn the answered row back into a copy by
 * its index. The library can go away during a wait, so its pointer is tested again before further
 * use.
 */
#include "ui/widgets/live_quality_prompt.h"

#include "base/log_hook.h"
#include "l10n/app_localizations.h"
#include "library/core/library_provider.h"
#include "library/live/live_families.h"
#include "library/live/live_theme.h"
#include "library/sources/sources_theme.h"
#include "models/iptv/channel_quality.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/live_quality_dialog_state.h"
#include "ui/widgets/ui_localization.h"

namespace zelv {

namespace {

// Without a currentId no row is marked as current, which is how the question before playback is
// shown.
QList<LiveQualityChoice> choicesOf(LibraryProvider& library, const QList<MediaItem>& copies,
                                   const std::optional<QString>& currentId) {
    QList<LiveQualityChoice> out;
    for (const MediaItem& copy : copies)
        out.append({.title = copy.title(),
                    .detail = ChannelQuality::detailLine(copy, library.sources().sourceLabelFor(copy)),
                    .current = currentId && copy.id() == *currentId,
                    .catchup = copy.catchupDays() >= 1});
    return out;
}

} // namespace

// Looked up at each call. A caller that keeps the dialog's reference after its window has gone
// still gets an answer, since the dialog's own ask() returns none when nothing hosts it.
LiveQualityPrompt& LiveQualityPrompt::current() {
    static UnavailableLiveQualityPrompt unavailable;
    LiveQualityDialogState& dialog = LiveQualityDialogState::instance();
    if (dialog.hosted()) return dialog;
    return unavailable;
}

QCoro::Task<std::optional<LiveQualityAnswer>>
UnavailableLiveQualityPrompt::ask(QString, QList<LiveQualityChoice>, bool) {
    // Static, so the log gets this line once per run and not at each playback.
    static bool logged = false;
    if (!logged) logI(u"live", QStringLiteral("quality prompt not shown: no window hosts it"));
    logged = true;
    co_return std::nullopt;
}

QCoro::Task<MediaItem> promptLiveQualityIfNeeded(QPointer<LibraryProvider> library, LivenessToken view,
                                                 LiveQualityPrompt& prompt, MediaItem channel) {
    if (!library) co_return channel;
    if (library->live().families().liveQualityMode() != LiveQualityMode::ask)
        co_return co_await library->live().families().resolveLiveChannelAsync(channel);
    const QList<MediaItem> copies = co_await library->live().families().qualityVariantsForAsync(channel);
    if (!library) co_return channel;
    if (!view) co_return library->live().families().resolveLiveChannel(channel);
    // No copies gives back the channel as it came, and a single copy plays without a question.
    if (copies.size() <= 1) co_return copies.isEmpty() ? channel : copies.first();
    // A stored preference already answers the question, so it is tested before the prompt opens.
    if (library->live().families().hasPreferredLiveQuality(channel))
        co_return co_await library->live().families().resolveLiveChannelAsync(channel);
    const AppLocalizations& texts = uiLocalization().catalogue();
    const std::optional<LiveQualityAnswer> answer =
        co_await prompt.ask(texts.chooseQuality(), choicesOf(*library, copies, std::nullopt), false);
    // Cancelled: the first copy plays and nothing is stored, so the next playback asks again.
    if (!answer || answer->row < 0 || answer->row >= copies.size()) co_return copies.first();
    const MediaItem picked = copies.at(answer->row);
    // The picked copy plays even if the library went away while the dialog was open; only the
    // storing is skipped.
    if (library) co_await library->live().families().setPreferredLiveQuality(picked);
    co_return picked;
}

QCoro::Task<std::optional<MediaItem>> showLiveQualityPicker(QPointer<LibraryProvider> library,
                                                            LivenessToken view, LiveQualityPrompt& prompt,
                                                            MediaItem channel) {
    if (!library) co_return std::nullopt;
    const QList<MediaItem> copies = co_await library->live().families().qualityVariantsForAsync(channel);
    if (!library || !view) co_return std::nullopt;
    if (copies.size() <= 1) {
        AppMessenger::instance().showMessage(uiLocalization().catalogue().noOtherQualitiesForEpgId());
        co_return std::nullopt;
    }
    const MediaItem current = library->live().families().resolveLiveChannel(channel);
    const AppLocalizations& texts = uiLocalization().catalogue();
    const QString title =
        texts.chooseQuality() + QStringLiteral(" · ") + library->live().families().officialLiveTitle(channel);
    const std::optional<LiveQualityAnswer> answer =
        co_await prompt.ask(title, choicesOf(*library, copies, current.id()), true);
    // An answer's row starts at -1, so one that was not filled in counts as a dismissal. The upper
    // bound keeps at() in range: three copies accept rows 0 to 2.
    if (!answer || answer->row < 0 || answer->row >= copies.size() || !library) co_return std::nullopt;
    const MediaItem picked = copies.at(answer->row);
    if (answer->remember)
        co_await library->live().families().setPreferredLiveQuality(picked);
    else
        co_await library->live().families().setSessionLiveQuality(picked);
    co_return picked;
}

} // namespace zelv
