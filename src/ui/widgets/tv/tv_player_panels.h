#pragma once

// The view states of the television player's side panels: the episode picker (the playing
// episode's series, one season at a time, the playing one marked and focused), the channel
// guide (the programmes around the one on air; on air returns to the live edge, a replayable
// one seeks back to its start) and "More like this" (suggestions for what plays, the quick ones
// first, the library's better ones swapped in while the same item plays). Every step after a
// wait checks that its panel is still alive before it touches it or closes it.

#include "base/date_time.h"
#include "foundation/async/task_scope.h"
#include "models/epg_program.h"
#include "models/media_item.h"
#include "models/series_info.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <functional>
#include <optional>

namespace zelv {

class LibraryProvider;
class PlaybackProvider;

// The programmes before the one on air that the channel guide shows: 8 without catch-up, else 6
// a catch-up day (1..14 days) kept within 12..48.
int tvGuideEarlierPrograms(int64_t catchupDays);
// The row height of the episode list, and where it scrolls to show the focused episode.
inline constexpr double kTvEpisodeRowHeight = 76;
double tvEpisodeScrollOffset(int focusIndex, double maxOffset);

class TvEpisodePickerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY changed)
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // {number, name, selected} per season, in the series' order.
    Q_PROPERTY(QVariantList seasons READ seasons NOTIFY changed)
    Q_PROPERTY(bool showSeasonChips READ showSeasonChips NOTIFY changed)
    // {number, title, label, playing} per episode of the selected season.
    Q_PROPERTY(QVariantList episodes READ episodes NOTIFY changed)
    Q_PROPERTY(int focusRow READ focusRow NOTIFY changed)
    Q_PROPERTY(int focusIndex READ focusIndex NOTIFY changed)
    Q_PROPERTY(bool hasInfo READ hasInfo NOTIFY changed)

public:
    explicit TvEpisodePickerState(QObject* parent = nullptr);
    ~TvEpisodePickerState() override;

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);
    LibraryProvider* library() const { return m_library; }
    void setLibrary(LibraryProvider* library) { m_library = library; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    QVariantList seasons() const;
    bool showSeasonChips() const { return m_info && m_info->seasons().size() > 1; }
    QVariantList episodes() const { return m_rows; }
    int focusRow() const { return m_focusRow; }
    int focusIndex() const { return m_focusIndex; }
    bool hasInfo() const { return m_info.has_value(); }
    std::optional<int64_t> selectedSeason() const { return m_selectedSeason; }

    // Loads once.
    Q_INVOKABLE void start();
    Q_INVOKABLE void selectSeason(int number);
    Q_INVOKABLE void play(int row);
    // The loading, to await in tests.
    QCoro::Task<> load();

Q_SIGNALS:
    void changed();
    // Loaded with episodes: the list shows the focused one.
    void loaded();
    void closeRequested();

private:
    void rebuildRows();
    std::optional<MediaItem> seriesOf(const MediaItem& item) const;

    QPointer<PlaybackProvider> m_playback;
    QPointer<LibraryProvider> m_library;
    QMetaObject::Connection m_watch;
    std::optional<SeriesInfo> m_info;
    std::optional<int64_t> m_selectedSeason;
    QList<SeriesEpisode> m_seasonEpisodes;
    QVariantList m_rows;
    QString m_error;
    bool m_loading = true;
    bool m_started = false;
    int m_focusIndex = 0;
    int m_focusRow = 0;
    TaskScope m_scope;
};

class TvEpgOverlayState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY changed)
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    Q_PROPERTY(bool hasChannel READ hasChannel NOTIFY changed)
    Q_PROPERTY(QString channelTitle READ channelTitle NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // {title, subtitle, onAir, replayable} per programme, in time order.
    Q_PROPERTY(QVariantList programmes READ programmes NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(int focusRow READ focusRow NOTIFY changed)

public:
    explicit TvEpgOverlayState(QObject* parent = nullptr);
    ~TvEpgOverlayState() override;

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);
    LibraryProvider* library() const { return m_library; }
    void setLibrary(LibraryProvider* library);
    // Tests fix the time; the system clock otherwise.
    void setClock(const Clock* clock);
    // The channel shown; the one playing live when none is given.
    void setChannel(std::optional<MediaItem> channel);
    bool hasChannel() const { return channel().has_value(); }
    QString channelTitle() const;
    bool loading() const;
    QVariantList programmes() const { return m_rows; }
    QString emptyText() const;
    int focusRow() const { return m_focusRow; }
    const QList<EpgProgram>& shownPrograms() const { return m_programs; }

    // Starts the channel's guide fetch (not awaited).
    Q_INVOKABLE void start();
    Q_INVOKABLE void rebuild();
    Q_INVOKABLE void choose(int row);

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    std::optional<MediaItem> channel() const;

    QPointer<PlaybackProvider> m_playback;
    QPointer<LibraryProvider> m_library;
    QMetaObject::Connection m_watch;
    const Clock* m_clock = &Clock::system();
    std::optional<MediaItem> m_channel;
    QList<EpgProgram> m_programs;
    QVariantList m_rows;
    DateTime m_now;
    int m_focusRow = 0;
    TaskScope m_scope;
};

class TvRelatedOverlayState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY changed)
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    // {title, subtitle, artUrl} per suggestion.
    Q_PROPERTY(QVariantList suggestions READ suggestionRows NOTIFY changed)

public:
    static constexpr int kLimit = 16;

    explicit TvRelatedOverlayState(QObject* parent = nullptr);
    ~TvRelatedOverlayState() override;

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);
    LibraryProvider* library() const { return m_library; }
    void setLibrary(LibraryProvider* library);
    QVariantList suggestionRows() const;
    const QList<MediaItem>& suggestions() const { return m_suggestions; }

    // Brings the suggestions up to date for what plays.
    Q_INVOKABLE void warm();
    Q_INVOKABLE void open(int row);

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    QPointer<PlaybackProvider> m_playback;
    QPointer<LibraryProvider> m_library;
    QList<QMetaObject::Connection> m_watch;
    std::optional<QString> m_itemId;
    QList<MediaItem> m_suggestions;
    TaskScope m_scope;
};

// The library search over the player: each text the phone sends runs a search; only the latest
// text's search sets the results or ends the spinner, so an earlier one that ends late (also
// after the text was cleared) is dropped.
class TvLibrarySearchState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY changed)
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    // {title, subtitle, artUrl, live} per result.
    Q_PROPERTY(QVariantList results READ resultRows NOTIFY changed)

public:
    static constexpr int kLimit = 40;
    using Search = std::function<QCoro::Task<QList<MediaItem>>(QString query, int limit)>;

    explicit TvLibrarySearchState(QObject* parent = nullptr);
    ~TvLibrarySearchState() override;

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback) { m_playback = playback; }
    LibraryProvider* library() const { return m_library; }
    void setLibrary(LibraryProvider* library) { m_library = library; }
    // The library's local search unless a test gives its own.
    void setSearch(Search search) { m_search = std::move(search); }
    QString query() const { return m_query; }
    bool searching() const { return m_searching; }
    QVariantList resultRows() const;
    const QList<MediaItem>& results() const { return m_results; }

    Q_INVOKABLE void runSearch(const QString& text);
    Q_INVOKABLE void open(int row);

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    QPointer<PlaybackProvider> m_playback;
    QPointer<LibraryProvider> m_library;
    Search m_search;
    QString m_query;
    bool m_searching = false;
    int m_generation = 0;
    QList<MediaItem> m_results;
    TaskScope m_scope;
};

} // namespace zelv
