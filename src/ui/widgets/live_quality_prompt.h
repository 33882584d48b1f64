#pragma once

// Which copy of a live channel plays (SD, HD, a copy with catch-up …). Before live playback in
// the "ask" quality mode a family of several copies without a stored preference asks once and
// stores the answer; the explicit picker (the actions menu's "Quality") picks for this session,
// or for good with "Remember for this channel". The window hosts the one dialog; without it the
// prompt is unavailable and the library's own choice plays.

#include "foundation/async/liveness.h"
#include "models/media_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

namespace zelv {

class LibraryProvider;

// One row of the dialog: the copy's title over its detail line.
struct LiveQualityChoice {
    QString title{};
    QString detail{};
    bool current = false;
    bool catchup = false;
};

struct LiveQualityAnswer {
    int row = -1;
    bool remember = false;
};

class LiveQualityPrompt {
public:
    virtual ~LiveQualityPrompt() = default;
    virtual bool available() const { return true; }
    // The row picked; none when cancelled or dismissed. withRemember: the picker's form, with its
    // "Remember for this channel" switch.
    virtual QCoro::Task<std::optional<LiveQualityAnswer>> ask(QString title, QList<LiveQualityChoice> choices,
                                                              bool withRemember) = 0;

    // The window's dialog while one is hosted, else the unavailable prompt.
    static LiveQualityPrompt& current();
};

// Asks nothing and answers none: the caller plays the library's choice.
class UnavailableLiveQualityPrompt final : public LiveQualityPrompt {
public:
    bool available() const override { return false; }
    QCoro::Task<std::optional<LiveQualityAnswer>> ask(QString title, QList<LiveQualityChoice> choices,
                                                      bool withRemember) override;
};

// The copy to play (never none). A view gone while the copies load gets the library's choice.
QCoro::Task<MediaItem> promptLiveQualityIfNeeded(QPointer<LibraryProvider> library, LivenessToken view,
                                                 LiveQualityPrompt& prompt, MediaItem channel);
// The copy picked (stored for the session, or as the family's preferred copy with Remember);
// none when there was nothing to choose, the view went, or the picker was dismissed.
QCoro::Task<std::optional<MediaItem>> showLiveQualityPicker(QPointer<LibraryProvider> library,
                                                            LivenessToken view, LiveQualityPrompt& prompt,
                                                            MediaItem channel);

} // namespace zelv
