#pragma once

// The state of the programme guide grid: the time window, the rows (GuideRowsModel), the
// one-integer rebuild key over the guide revision, the reminders and the favourites, the
// prefetch of the rows in reach 80 ms after the channel column stops (keys released when their
// fetch brought no entry), the coupling of the two vertical lists with its syncing flag, the
// near-end call, jump to live, and on the television the focused row and programme box with
// the offsets that centre it. The grid item (GuideGridItem) draws from it.

#include "base/date_time.h"
#include "foundation/async/task_scope.h"
#include "models/epg_program.h"
#include "models/media_item.h"
#include "ui/models/guide_rows_model.h"
#include "ui/widgets/guide_grid_rules.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <cstddef>
#include <memory>
#include <optional>

namespace zelv {

class EpgProgramSheetState;
class LibraryProvider;
class LiveChannelListModel;
class LoopTimer;

class GuideGridController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("ui/models/live_channel_list_model.h")
    Q_MOC_INCLUDE("ui/widgets/epg_program_sheet_state.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    // The channel list the grid follows: a reset is a new list, inserted rows are appended.
    Q_PROPERTY(zelv::LiveChannelListModel* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool tvShell READ tvShell WRITE setTvShell NOTIFY optionsChanged)
    Q_PROPERTY(bool translucent READ translucent WRITE setTranslucent NOTIFY optionsChanged)
    Q_PROPERTY(
        QString selectedChannelId READ selectedChannelId WRITE setSelectedChannelId NOTIFY optionsChanged)
    Q_PROPERTY(bool nearEndEnabled MEMBER m_nearEndEnabled NOTIFY optionsChanged)
    Q_PROPERTY(zelv::GuideRowsModel* rows READ rows CONSTANT)
    Q_PROPERTY(zelv::EpgProgramSheetState* sheet READ sheet CONSTANT)
    Q_PROPERTY(double rowHeight READ rowHeight NOTIFY optionsChanged)
    Q_PROPERTY(double timelineWidth READ timelineWidth NOTIFY windowChanged)
    Q_PROPERTY(QString headerLine READ headerLine NOTIFY rebuilt)
    Q_PROPERTY(int count READ count NOTIFY rebuilt)
    Q_PROPERTY(int revision READ revision NOTIFY rebuilt)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY rebuilt)
    Q_PROPERTY(int focusRow READ focusRow NOTIFY focusChanged)
    Q_PROPERTY(int focusCell READ focusCell NOTIFY focusChanged)

public:
    explicit GuideGridController(QObject* parent = nullptr);
    ~GuideGridController() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    LiveChannelListModel* source() const;
    void setSource(LiveChannelListModel* source);
    bool tvShell() const { return m_tvShell; }
    void setTvShell(bool on);
    bool translucent() const { return m_translucent; }
    void setTranslucent(bool on);
    const QString& selectedChannelId() const { return m_selectedChannelId; }
    void setSelectedChannelId(const QString& id);
    GuideRowsModel* rows() const { return m_rows.get(); }
    EpgProgramSheetState* sheet() const { return m_sheet.get(); }

    double rowHeight() const { return m_tvShell ? GuideGridRules::kTvRowHeight : GuideGridRules::kRowHeight; }
    double timelineWidth() const { return GuideGridRules::timelineWidth(m_window); }
    QString headerLine() const;
    int count() const { return m_rows->count(); }
    int revision() const { return m_revision; }
    int selectedRow() const;
    int focusRow() const { return m_focusRow; }
    int focusCell() const { return m_focusCell; }
    const GuideWindow& window() const { return m_window; }
    // The instant of the last build; every box's state and the now line use it.
    const DateTime& buildNow() const { return m_buildNow; }
    Q_INVOKABLE double nowX() const { return GuideGridRules::xFor(m_window, m_buildNow); }

    // Without a library (rule tests): the lookups the grid reads.
    void setLookups(GuideGridLookups lookups);
    // A new list object: requested keys cleared, window again, primed again, back to live.
    void setChannels(QList<MediaItem> channels);
    void appendChannels(const QList<MediaItem>& channels);
    // Reads the rebuild key; rebuilds (fresh now, rows read again) when it moved.
    void checkRebuildKey();
    // Programmes arrived: only the rows in reach are read again, and only those that differ
    // are laid out and drawn again (rowsChanged).
    void refreshArrivedProgrammes();
    size_t rebuildKey() const;

    // ---- the programme boxes ----
    struct Cell {
        EpgProgram program;
        GuideCellLook look;
    };
    // The row's boxes in list order.
    QList<Cell> cellsAt(int row) const;
    // The topmost box of the row at the timeline's x, or -1.
    Q_INVOKABLE int cellIndexAt(int row, double x) const;
    Q_INVOKABLE QVariant programmeAt(int row, int index) const;
    std::optional<EpgProgram> programAt(int row, int index) const;
    // Opens the programme sheet for the box.
    Q_INVOKABLE void openCell(int row, int index);
    Q_INVOKABLE void playChannelAt(int row);
    Q_INVOKABLE void toggleFavoriteAt(int row);

    // ---- scrolling ----
    // The channel column moved (offset, its viewport height and its largest offset).
    Q_INVOKABLE void channelsScrolled(double offset, double viewport, double maxExtent);
    // The programme rows moved vertically.
    Q_INVOKABLE void rowsScrolled(double offset, double maxExtent);
    // The timeline moved horizontally.
    Q_INVOKABLE void timelineScrolled(double x, double viewportWidth);
    // Now 80 px from the timeline's left edge, within 0..maxX.
    Q_INVOKABLE double jumpToLiveX(double maxX) const;
    bool syncing() const { return m_syncing; }
    bool primed() const { return m_primed; }
    const QSet<QString>& requestedGuideKeys() const { return m_requested; }
    // The prefetch of the rows in reach (what the debounce runs).
    void prefetchVisibleGuides();
    bool prefetchPending() const;

    // ---- television focus ----
    // Direction as FocusNavigator's (Up, Down, Left, Right); false when the move leaves the grid.
    Q_INVOKABLE bool moveFocus(int direction);
    // A channel row took focus.
    Q_INVOKABLE void focusChannelRow(int row);
    // Focus enters the timeline on the row: the first box in view.
    Q_INVOKABLE void enterTimeline(int row);
    // The timeline offsets that centre the focused box, and the rows' offset for its row.
    Q_INVOKABLE double focusCentreX(double viewportWidth, double maxX) const;
    Q_INVOKABLE double focusCentreY(double viewportHeight, double maxY) const;

Q_SIGNALS:
    void libraryChanged();
    void sourceChanged();
    void optionsChanged();
    void windowChanged();
    void rebuilt();
    // Programmes arrived for these rows (in reach); their boxes are laid out again.
    void rowsChanged(const QList<int>& rows);
    void focusChanged();
    // The coupling: the other list goes to this offset now.
    void moveRowsTo(double offset);
    void moveChannelsTo(double offset);
    void nearEnd();
    // After the first frame and a new list (not animated), and from the header button.
    void jumpToLiveRequested(bool animated);
    void sheetRequested();
    void playChannel(int row);
    void playProgram(int row, const QVariant& programme);
    // Focus leaves the timeline into the channel column on this row.
    void focusChannelColumn(int row);

private:
    void useLibraryLookups();
    int64_t maxCatchupDays() const;
    void recomputeWindow();
    void rebuild(bool programmesOnly = false);
    int epgRevisionNow() const;
    struct ChannelsView {
        double offset = 0;
        double viewport = 0;
    };
    // The channel column's offset and height as attached, else the top of an assumed height.
    ChannelsView channelsViewport() const;
    void maybeNearEnd();
    void schedulePrefetch();
    QCoro::Task<> fetch(QList<MediaItem> batch);
    void setFocus(int row, int cell);
    DateTime now() const;

    QPointer<LibraryProvider> m_library;
    QPointer<LiveChannelListModel> m_source;
    QList<QMetaObject::Connection> m_libraryConnections;
    QList<QMetaObject::Connection> m_sourceConnections;
    GuideGridLookups m_lookups;
    std::unique_ptr<GuideRowsModel> m_rows;
    std::unique_ptr<EpgProgramSheetState> m_sheet;
    std::unique_ptr<LoopTimer> m_prefetchTimer;
    bool m_tvShell = false;
    bool m_translucent = false;
    bool m_nearEndEnabled = true;
    QString m_selectedChannelId;

    GuideWindow m_window;
    DateTime m_buildNow;
    size_t m_key = 0;
    // The guide revision the rows were last read at (arrivals move it one channel at a time).
    int m_epgRevision = 0;
    bool m_arrivalQueued = false;
    // The boxes of the rows drawn since the last build.
    mutable QHash<int, QList<Cell>> m_cells;
    int m_revision = 0;
    bool m_primed = false;
    bool m_syncing = false;
    QSet<QString> m_requested;

    bool m_channelsAttached = false;
    double m_channelsOffset = 0;
    double m_channelsViewport = 0;
    double m_channelsMax = 0;
    std::optional<double> m_rowsMax;
    double m_timelineX = 0;
    double m_timelineViewport = 0;

    int m_focusRow = -1;
    int m_focusCell = -1; // -1: the channel column
    TaskScope m_scope;
};

} // namespace zelv
