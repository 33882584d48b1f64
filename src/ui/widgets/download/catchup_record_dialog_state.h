#pragma once

// The record dialog: any window of a channel's catch-up archive, chosen by its end and one of
// six lengths, and the recording's title. The earliest start and the opening time stay as they
// were when it opened; "now" is read again for every estimate and for the latest end a pick may
// give. Accepting hands the window and title to the opener, which queues the recording.

#include "base/date_time.h"
#include "models/downloads/dvr_download_math.h"
#include "models/media_item.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace zelv {

class CatchupRecordDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the record dialogs")
    Q_PROPERTY(QString channelTitle READ channelTitle CONSTANT)
    Q_PROPERTY(QString infoLine READ infoLine NOTIFY changed)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString endLabel READ endLabel NOTIFY changed)
    Q_PROPERTY(int lengthMinutes READ lengthMinutes NOTIFY changed)
    Q_PROPERTY(QVariantList lengths READ lengths CONSTANT)
    Q_PROPERTY(QString estimate READ estimate NOTIFY changed)
    // The end picker's days (local dates) and the chosen end's local day, hour and minute.
    Q_PROPERTY(QVariantMap pickerBounds READ pickerBounds NOTIFY changed)

public:
    static constexpr int kMaxArchiveDays = 14;

    // archive: the channel that holds the catch-up (its days as stored); now gives the time
    // every estimate is made at.
    CatchupRecordDialogState(MediaItem archive, QString channelTitle, std::optional<DateTime> initialStart,
                             std::optional<int> initialLengthMinutes, std::optional<QString> initialTitle,
                             std::function<DateTime()> now, QObject* parent = nullptr);

    QString channelTitle() const { return m_channelTitle; }
    // "Up to 7d catchup · max 4h per download", with " (window will be clamped)" when held back.
    QString infoLine() const;
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString endLabel() const;
    int lengthMinutes() const { return m_lengthMinutes; }
    static QVariantList lengths();
    // "Will download about 60 min".
    QString estimate() const;
    QVariantMap pickerBounds() const;

    DateTime end() const { return m_end; }
    DateTime start() const;
    DateTime earliestStart() const { return m_earliestStart; }
    DvrDownloadWindow window() const;
    // The earliest end a pick gives: the whole length after the earliest start, or the earliest
    // start itself when that would lie after the opening.
    DateTime firstAllowedEnd() const;

    // One of the six lengths; the end stays, so the start moves.
    Q_INVOKABLE void setLength(int minutes);
    // The end picker opens: its latest end is this moment, however long the picking takes.
    Q_INVOKABLE void beginPick();
    // A picked local day and time (seconds zero), held between the first allowed end and the
    // moment the picking began (now, without beginPick).
    Q_INVOKABLE void pickEnd(int year, int month, int day, int hour, int minute);
    Q_INVOKABLE void download();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    void titleChanged();
    // Download: read start(), lengthMinutes() and title() now.
    void accepted();
    // Either answer; the opener drops the dialog.
    void closed();

private:
    MediaItem m_archive;
    QString m_channelTitle;
    std::function<DateTime()> m_now;
    DateTime m_openedAt;
    DateTime m_earliestStart;
    DateTime m_end;
    std::optional<DateTime> m_pickBegan;
    int m_lengthMinutes = 60;
    QString m_title;
    bool m_answered = false;
};

} // namespace zelv
