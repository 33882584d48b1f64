#pragma once

// The programme download dialog: minutes added before and after a guide programme (0 to 15
// each, from the download settings), and how much of the archive that fetches. Accepting hands
// the pads to the opener, which queues the recording; the settings stay as they are.

#include "base/date_time.h"
#include "models/downloads/dvr_download_math.h"
#include "models/epg_program.h"
#include "models/media_item.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class DvrPadDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the programme sheet")
    Q_PROPERTY(QString programmeTitle READ programmeTitle CONSTANT)
    Q_PROPERTY(QString airDate READ airDate CONSTANT)
    Q_PROPERTY(int padBefore READ padBefore NOTIFY changed)
    Q_PROPERTY(int padAfter READ padAfter NOTIFY changed)
    Q_PROPERTY(QString estimate READ estimate NOTIFY changed)

public:
    static constexpr int kMaxPad = 15;

    // now gives the time each estimate is made at.
    DvrPadDialogState(MediaItem channel, EpgProgram programme, Duration padBefore, Duration padAfter,
                      std::function<DateTime()> now, QObject* parent = nullptr);

    QString programmeTitle() const { return m_programme.title(); }
    QString airDate() const;
    int padBefore() const { return m_padBefore; }
    int padAfter() const { return m_padAfter; }
    // "About 75 min with padding", with " (clamped to archive / 4h limit)" when held back.
    QString estimate() const;
    DvrDownloadWindow window() const;

    Q_INVOKABLE void setPadBefore(int minutes);
    Q_INVOKABLE void setPadAfter(int minutes);
    Q_INVOKABLE void download();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    // Download: the pads chosen, in minutes.
    void accepted(int padBefore, int padAfter);
    // Either answer; the opener drops the dialog.
    void closed();

private:
    MediaItem m_channel;
    EpgProgram m_programme;
    int m_padBefore = 0;
    int m_padAfter = 0;
    std::function<DateTime()> m_now;
    bool m_answered = false;
};

} // namespace zelv
