#pragma once

// What the home screen reads of and tells the library: one stamp over what it shows, the
// phase's lists, the reports of the reveal and of the painted shelves, and the warm-ups it
// starts. LibraryHomeSource is the library's; the screen-state tests give their own.

#include "library/home/home_snapshot.h"
#include "ui/models/on_now_model.h"
#include "ui/screens/home/home_assembly.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <cstdint>

namespace zelv {

class LibraryProvider;

class HomeSource {
public:
    virtual ~HomeSource() = default;
    virtual int64_t stamp() = 0;
    virtual bool loading() = 0;
    virtual bool firstSyncRunning() = 0;
    // The line the first-sync notice shows; empty for none.
    virtual QString syncStatusLine() { return {}; }
    // The lists the phase shows (later phases' lists are not even computed).
    virtual HomeInputs inputs(int phase, bool tvShell) = 0;
    virtual bool vodHydrated() = 0;
    virtual QString diagnostics() = 0;
    virtual void noteHomeShelfPaint(const HomeShelfPaint& paint) = 0;
    virtual void markHomeRevealSettled(const QString& reason) = 0;
    // The catalogue warm-up in idle time; may fail.
    virtual QCoro::Task<> scheduleIdleVodWarm(QString reason) = 0;
    virtual bool needsLiveIndex() = 0;
    virtual void ensureLiveIndex() = 0;
    // The lengths of the favourite and recent channel lists.
    virtual std::pair<int, int> pinCounts() = 0;
    // The pinned channels (favourites, then recents) whose guides to fetch: stream id known,
    // seen once, guide on and not loaded yet; at most limit.
    virtual QList<MediaItem> onNowWarmCandidates(int limit) = 0;
    virtual void fetchChannelGuides(QList<MediaItem> channels, int concurrency) = 0;
    // Channels with the programme they air now, at most limit.
    virtual QList<OnNowEntry> onNow(int limit) = 0;
};

class LibraryHomeSource final : public HomeSource {
public:
    explicit LibraryHomeSource(LibraryProvider* library);

    int64_t stamp() override;
    bool loading() override;
    bool firstSyncRunning() override;
    QString syncStatusLine() override;
    HomeInputs inputs(int phase, bool tvShell) override;
    bool vodHydrated() override;
    QString diagnostics() override;
    void noteHomeShelfPaint(const HomeShelfPaint& paint) override;
    void markHomeRevealSettled(const QString& reason) override;
    QCoro::Task<> scheduleIdleVodWarm(QString reason) override;
    bool needsLiveIndex() override;
    void ensureLiveIndex() override;
    std::pair<int, int> pinCounts() override;
    QList<MediaItem> onNowWarmCandidates(int limit) override;
    void fetchChannelGuides(QList<MediaItem> channels, int concurrency) override;
    QList<OnNowEntry> onNow(int limit) override;

    // The walk of onNowWarmCandidates over given lists, for its tests.
    static QList<MediaItem> warmCandidates(const QList<MediaItem>& pinned, int limit,
                                           const std::function<bool(const MediaItem&)>& guideOn,
                                           const std::function<bool(const MediaItem&)>& guideLoaded);

private:
    QPointer<LibraryProvider> m_library;
};

} // namespace zelv
