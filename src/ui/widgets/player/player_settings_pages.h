#pragma once

// The television player settings overlay's pages: a root page whose rows show each setting's
// value and open its page, and one page of choices per setting with the current one checked.
// The rows are rebuilt only when one of the watched values changes (not on every tick), so a
// focused row keeps its delegate. A choice that waits for its operation closes the panel once
// the operation ended and the pages are still alive; a failed operation leaves the page open.

#include "foundation/async/task_scope.h"
#include "models/media_item.h"
#include "ui/widgets/player/player_settings_panel_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zelv {

class LibraryProvider;
class PlaybackProvider;
class CaptionStyleProvider;
class PlayerDownloadOffer;
struct VideoTrackOption;

// The page's title; `tv` names the audio and scrub pages as the television overlay does.
QString playerSettingsPageTitle(PlayerSettingsPage page, bool tv = false);
// The row a page focuses: the index when it is one of the rows, else the fallback kept within
// the rows; 0 without rows.
int playerSettingsAutofocusIndex(int count, int index, int fallback = 0);
// 1x, 0.50x, 1.25x, 3x.
QString playerSpeedLabel(double rate);
// The speed page's focus: the first rate within 0.01 of the rate, else 1x.
int playerSpeedFocusIndex(double rate);
// The boost step nearest to the boost; a tie keeps the lower step.
int nearestBoostStep(double boost);
// "Auto", "Off", else the height ("1080p", or "4K" not compact), the title when it says more and
// the bitrate in kbps, joined by " · "; the track-number text when all are missing.
QString playerVideoTrackLabel(const QString& autoText, std::optional<int64_t> bitrate,
                              std::optional<int> height, const QString& id, const QString& offText,
                              const QString& title, const std::function<QString(const QString&)>& trackNumber,
                              bool compact = false);

class PlayerSettingsPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_MOC_INCLUDE("ui/widgets/player/player_download_offer.h")
    Q_MOC_INCLUDE("services/app_services/caption_style_provider.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY inputsChanged)
    // The desktop and touch panel: the rows in its own order with the external player, the
    // download, lock, caption style and (desktop) shortcut rows; full video labels; the boost
    // page a slider that keeps the panel open.
    Q_PROPERTY(bool desktopPanel READ desktopPanel WRITE setDesktopPanel NOTIFY inputsChanged)
    Q_PROPERTY(bool showShortcuts READ showShortcuts WRITE setShowShortcuts NOTIFY inputsChanged)
    Q_PROPERTY(zelv::PlayerDownloadOffer* downloads READ downloads WRITE setDownloads NOTIFY inputsChanged)
    // The profile's caption look, whose preset the caption style row names.
    Q_PROPERTY(zelv::CaptionStyleProvider* captions READ captions WRITE setCaptions NOTIFY inputsChanged)
    // The boost page's slider: 100..300, and its text ("Off", "150%").
    Q_PROPERTY(double boost READ boost NOTIFY rowsRebuilt)
    Q_PROPERTY(QString boostLabel READ boostLabel NOTIFY rowsRebuilt)
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY inputsChanged)
    Q_PROPERTY(bool allowSpeed READ allowSpeed WRITE setAllowSpeed NOTIFY inputsChanged)
    Q_PROPERTY(int page READ pageIndex NOTIFY pageChanged)
    Q_PROPERTY(QString title READ title NOTIFY pageChanged)
    Q_PROPERTY(bool onRoot READ onRoot NOTIFY pageChanged)
    Q_PROPERTY(zelv::PlayerSettingsRows* rows READ rowsModel CONSTANT)
    // The row that takes focus when the page opens; -1 without rows.
    Q_PROPERTY(int focusRow READ focusRow NOTIFY rowsRebuilt)

public:
    enum Page {
        Root = int(PlayerSettingsPage::root),
        Audio = int(PlayerSettingsPage::audio),
        Subs = int(PlayerSettingsPage::subs),
        Video = int(PlayerSettingsPage::video),
        Quality = int(PlayerSettingsPage::quality),
        MsQuality = int(PlayerSettingsPage::msQuality),
        Versions = int(PlayerSettingsPage::versions),
        Speed = int(PlayerSettingsPage::speed),
        Sleep = int(PlayerSettingsPage::sleep),
        Scrub = int(PlayerSettingsPage::scrub),
        Boost = int(PlayerSettingsPage::boost),
        Aspect = int(PlayerSettingsPage::aspect),
        Deinterlace = int(PlayerSettingsPage::deinterlace)
    };
    Q_ENUM(Page)
    using Row = PlayerSettingsRows::Row;
    static constexpr double kSpeeds[] = {0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 3.0};
    static constexpr int kBoostSteps[] = {100, 150, 200, 250, 300};
    static constexpr int kSleepMinutes[] = {15, 20, 30, 45, 60};

    explicit PlayerSettingsPages(QObject* parent = nullptr);
    ~PlayerSettingsPages() override;

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);
    LibraryProvider* library() const { return m_library; }
    void setLibrary(LibraryProvider* library);
    bool allowSpeed() const { return m_allowSpeed; }
    void setAllowSpeed(bool allow);
    bool desktopPanel() const { return m_desktopPanel; }
    void setDesktopPanel(bool desktop);
    bool showShortcuts() const { return m_showShortcuts; }
    void setShowShortcuts(bool show);
    PlayerDownloadOffer* downloads() const;
    void setDownloads(PlayerDownloadOffer* downloads);
    CaptionStyleProvider* captions() const;
    void setCaptions(CaptionStyleProvider* captions);
    double boost() const;
    QString boostLabel() const;
    // The slider moved: applied at once (in steps of 10), the panel stays open.
    Q_INVOKABLE void setBoost(double value);
    PlayerSettingsPage page() const { return m_page; }
    int pageIndex() const { return int(m_page); }
    QString title() const { return playerSettingsPageTitle(m_page, true); }
    bool onRoot() const { return m_page == PlayerSettingsPage::root; }
    PlayerSettingsRows* rowsModel() const { return m_model; }
    const QList<Row>& rows() const { return m_model->rows(); }
    int focusRow() const { return m_focusRow; }

    // On a page: back to the root page, true. On the root page: false, nothing changes.
    Q_INVOKABLE bool handleBack();
    // The close icon: back, else the panel closes.
    Q_INVOKABLE void back();
    Q_INVOKABLE void openPage(int page);
    Q_INVOKABLE void activate(int row);
    void openPage(PlayerSettingsPage page);
    // Reads the states again now (the host rebuilt the panel).
    Q_INVOKABLE void refresh();
    // The panel opens again: on the root page, with the quality page's switch off.
    void reopen();
    bool rememberQuality() const { return m_rememberQuality; }

Q_SIGNALS:
    void inputsChanged();
    void pageChanged();
    void rowsRebuilt();
    // The host closes the panel.
    void closeRequested();
    // The caption style row: the panel closed, the host opens the caption style screen.
    void captionStyleRequested();
    // The lock and shortcut rows: the panel closed, the host acts.
    void lockRequested();
    void shortcutsRequested();

private:
    // The values whose change rebuilds the rows.
    QString watchKey() const;
    void watchedMaybeChanged();
    void rebuild();
    QList<Row> rootRows(int& focus) const;
    QList<Row> desktopRootRows() const;
    QList<Row> pageRows(int& focus) const;
    // Runs the operation; on success and while alive, closes (unless `stayOpen`).
    void run(QCoro::Task<> operation, bool stayOpen = false);
    std::optional<MediaItem> liveItem() const;
    QString videoLabel(const VideoTrackOption& track) const;

    QPointer<PlaybackProvider> m_playback;
    QPointer<LibraryProvider> m_library;
    QList<QMetaObject::Connection> m_connections;
    bool m_allowSpeed = false;
    bool m_desktopPanel = false;
    bool m_showShortcuts = false;
    // The quality page's "Remember for this channel": off each time the panel opens.
    bool m_rememberQuality = false;
    QPointer<PlayerDownloadOffer> m_downloads;
    QPointer<CaptionStyleProvider> m_captions;
    QMetaObject::Connection m_downloadsConnection;
    PlayerSettingsPage m_page = PlayerSettingsPage::root;
    PlayerSettingsRows* m_model;
    int m_focusRow = -1;
    QString m_watchKey;
    TaskScope m_scope;
};

} // namespace zelv
