#pragma once

// The player's settings panel as a stack of pages: the root page of navigation rows (one per
// setting that applies to what plays) and one page of choices per setting. Rows are a list
// model; a choice calls the playback operation, then the panel closes. Back on a sub-page
// returns to the root page; on the root page it closes the panel.

#include "foundation/async/task_scope.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

namespace zelv {

class PlaybackProvider;

enum class PlayerSettingsPage {
    root,
    audio,
    subs,
    video,
    quality,
    msQuality,
    versions,
    speed,
    sleep,
    scrub,
    boost,
    aspect,
    deinterlace
};

// The side panel from 560 px of window width, else a bottom sheet.
bool playerSettingsUsesSidePanel(double windowWidth);
// 38 % of the window, within 300..360, never over 86 % of it.
double playerOverlayPanelWidth(double windowWidth);
// "Off" up to 100, else the rounded percentage.
QString volumeBoostLabel(double boost);
// The remaining minutes, rounded up and kept within 1..999.
int sleepMinutesLeft(std::chrono::milliseconds remaining);

// The rows of the panel's current page. A row keeps its delegate while only its values change.
class PlayerSettingsRows : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        ValueRole,
        SubtitleRole,
        KindRole,
        SelectedRole,
        KeyRole,
        IconRole
    };
    // A navigation row, a choice, the statistics switch row, an action row (closes the panel and
    // acts), a line of help above the choices, the boost slider, a switch of the page itself.
    enum Kind { Navigation, Choice, Statistics, Action, Hint, Slider, Switch };

    struct Row {
        QString key;
        QString title;
        QString value;
        QString subtitle;
        Kind kind = Navigation;
        bool selected = false;
        std::function<void()> activate;
        // The row's leading icon by name ("audio", "subtitles", "lock", …); empty: none.
        QString icon{};
    };

    using QAbstractListModel::QAbstractListModel;

    const QList<Row>& rows() const { return m_rows; }
    void setRows(QList<Row> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};

class CaptionStyleProvider;
class LibraryProvider;
class PlayerDownloadOffer;
class PlayerSettingsPages;

// The desktop and touch panel: its page stack shows the pages the television overlay builds
// too (PlayerSettingsPages in its desktop form), in the panel's own row order.
class PlayerSettingsPanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("ui/widgets/player/player_download_offer.h")
    Q_MOC_INCLUDE("services/app_services/caption_style_provider.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY playbackChanged)
    Q_PROPERTY(zelv::PlayerDownloadOffer* downloads READ downloads WRITE setDownloads NOTIFY playbackChanged)
    Q_PROPERTY(zelv::CaptionStyleProvider* captions READ captions WRITE setCaptions NOTIFY playbackChanged)
    // Desktop mode: the "Keyboard shortcuts" row.
    Q_PROPERTY(bool desktop READ desktop WRITE setDesktop NOTIFY playbackChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(int page READ pageIndex NOTIFY pageChanged)
    Q_PROPERTY(QString title READ title NOTIFY pageChanged)
    Q_PROPERTY(bool onRoot READ onRoot NOTIFY pageChanged)
    Q_PROPERTY(zelv::PlayerSettingsRows* rows READ rowsModel CONSTANT)
    Q_PROPERTY(double boost READ boost NOTIFY boostChanged)
    Q_PROPERTY(QString boostLabel READ boostLabel NOTIFY boostChanged)

public:
    enum Kind {
        Navigation = PlayerSettingsRows::Navigation,
        Choice = PlayerSettingsRows::Choice,
        Statistics = PlayerSettingsRows::Statistics,
        Action = PlayerSettingsRows::Action,
        Hint = PlayerSettingsRows::Hint,
        Slider = PlayerSettingsRows::Slider,
        Switch = PlayerSettingsRows::Switch
    };
    Q_ENUM(Kind)
    using Row = PlayerSettingsRows::Row;

    explicit PlayerSettingsPanelState(QObject* parent = nullptr);
    ~PlayerSettingsPanelState() override;

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);
    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    PlayerDownloadOffer* downloads() const;
    void setDownloads(PlayerDownloadOffer* downloads);
    CaptionStyleProvider* captions() const;
    void setCaptions(CaptionStyleProvider* captions);
    bool desktop() const;
    void setDesktop(bool desktop);
    bool isOpen() const { return m_open; }
    PlayerSettingsPage page() const { return m_page; }
    int pageIndex() const { return int(m_page); }
    QString title() const;
    bool onRoot() const { return m_page == PlayerSettingsPage::root; }
    const QList<Row>& rows() const;
    PlayerSettingsRows* rowsModel() const;
    double boost() const;
    QString boostLabel() const;

    // Opens on the root page.
    Q_INVOKABLE void show();
    Q_INVOKABLE void close();
    // Back or Escape: the root page from a sub-page, else closes.
    Q_INVOKABLE void back();
    Q_INVOKABLE void activate(int row);
    // The boost slider moved: applied at once, the panel stays open.
    Q_INVOKABLE void setBoost(double value);
    Q_INVOKABLE bool usesSidePanel(double windowWidth) const {
        return playerSettingsUsesSidePanel(windowWidth);
    }
    Q_INVOKABLE double panelWidth(double windowWidth) const { return playerOverlayPanelWidth(windowWidth); }
    void go(PlayerSettingsPage page);

Q_SIGNALS:
    void playbackChanged();
    void openChanged();
    void pageChanged();
    void boostChanged();
    // The panel closed on these rows; the controls act.
    void lockRequested();
    void captionStyleRequested();
    void shortcutsRequested();

private:
    QPointer<PlaybackProvider> m_playback;
    PlayerSettingsPages* m_pages;
    bool m_open = false;
    PlayerSettingsPage m_page = PlayerSettingsPage::root;
};

} // namespace zelv
