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
    enum Role { TitleRole = Qt::UserRole + 1, ValueRole, SubtitleRole, KindRole, SelectedRole, KeyRole };
    // A navigation row, a choice, the statistics switch row.
    enum Kind { Navigation, Choice, Statistics };

    struct Row {
        QString key;
        QString title;
        QString value;
        QString subtitle;
        Kind kind = Navigation;
        bool selected = false;
        std::function<void()> activate;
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

class PlayerSettingsPanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/playback/playback_provider.h")
    Q_PROPERTY(zelv::PlaybackProvider* playback READ playback WRITE setPlayback NOTIFY playbackChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(int page READ pageIndex NOTIFY pageChanged)
    Q_PROPERTY(QString title READ title NOTIFY pageChanged)
    Q_PROPERTY(bool onRoot READ onRoot NOTIFY pageChanged)
    Q_PROPERTY(zelv::PlayerSettingsRows* rows READ rowsModel CONSTANT)

public:
    enum Kind {
        Navigation = PlayerSettingsRows::Navigation,
        Choice = PlayerSettingsRows::Choice,
        Statistics = PlayerSettingsRows::Statistics
    };
    Q_ENUM(Kind)
    using Row = PlayerSettingsRows::Row;

    explicit PlayerSettingsPanelState(QObject* parent = nullptr);
    ~PlayerSettingsPanelState() override;

    PlaybackProvider* playback() const { return m_playback; }
    void setPlayback(PlaybackProvider* playback);
    bool isOpen() const { return m_open; }
    PlayerSettingsPage page() const { return m_page; }
    int pageIndex() const { return int(m_page); }
    QString title() const;
    bool onRoot() const { return m_page == PlayerSettingsPage::root; }
    const QList<Row>& rows() const { return m_model->rows(); }
    PlayerSettingsRows* rowsModel() const { return m_model; }

    // Opens on the root page.
    Q_INVOKABLE void show();
    Q_INVOKABLE void close();
    // Back or Escape: the root page from a sub-page, else closes.
    Q_INVOKABLE void back();
    Q_INVOKABLE void activate(int row);
    Q_INVOKABLE bool usesSidePanel(double windowWidth) const {
        return playerSettingsUsesSidePanel(windowWidth);
    }
    Q_INVOKABLE double panelWidth(double windowWidth) const { return playerOverlayPanelWidth(windowWidth); }
    void go(PlayerSettingsPage page);

Q_SIGNALS:
    void playbackChanged();
    void openChanged();
    void pageChanged();
    // A choice was made and its operation ended.
    void chosen(const QString& key);

private:
    void rebuild();
    QList<Row> rootRows() const;
    QList<Row> pageRows() const;
    void choose(QString key, QCoro::Task<> operation);

    QPointer<PlaybackProvider> m_playback;
    QMetaObject::Connection m_sessionConnection;
    QMetaObject::Connection m_tracksConnection;
    bool m_open = false;
    PlayerSettingsPage m_page = PlayerSettingsPage::root;
    PlayerSettingsRows* m_model;
    TaskScope m_scope;
};

} // namespace zelv
