#pragma once

// The hidden "Eternal Buffering" card: three taps on its target, each within 900 ms of the one
// before, open it; the card's progress creeps towards 99 % and never gets there. Whether it was
// found before is the device preference "easter_egg_buffering_discovered". Times run on UiClock.

#include "foundation/async/task_scope.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

namespace zelv {

class LoopTimer;

class BufferingEasterEgg : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    Q_PROPERTY(bool discovered READ discovered NOTIFY openChanged)
    Q_PROPERTY(QString line READ line NOTIFY tick)
    Q_PROPERTY(double progress READ progress NOTIFY tick)
    Q_PROPERTY(QString eta READ eta NOTIFY tick)
    Q_PROPERTY(QString rate READ rate NOTIFY tick)

public:
    static constexpr std::chrono::milliseconds kTapWindow{900};
    static constexpr std::chrono::milliseconds kLineEvery{2200};
    static constexpr std::chrono::milliseconds kWiggleEvery{1800};
    static inline const QString kPreference = QStringLiteral("easter_egg_buffering_discovered");

    explicit BufferingEasterEgg(QObject* parent = nullptr);
    ~BufferingEasterEgg() override;

    bool open() const { return m_open; }
    bool discovered() const { return m_discovered; }
    QString line() const;
    double progress() const { return m_progress; }
    QString eta() const { return m_eta; }
    QString rate() const { return m_rate; }
    int taps() const { return m_taps; }

    // A tap on the target; the third quick one opens the card.
    Q_INVOKABLE void tap();
    // The card's close button or a tap outside; the first viewing is remembered.
    Q_INVOKABLE void close();
    // One step of the progress (the timer's, or a test's).
    void wiggle();

Q_SIGNALS:
    void openChanged();
    void tick();

private:
    void reveal();

    std::unique_ptr<LoopTimer> m_tapTimer;
    std::unique_ptr<LoopTimer> m_lineTimer;
    std::unique_ptr<LoopTimer> m_wiggleTimer;
    int m_taps = 0;
    bool m_open = false;
    bool m_discovered = false;
    int m_lineIndex = 0;
    double m_progress = 0.99;
    QString m_eta;
    QString m_rate;
    TaskScope m_scope;
};

} // namespace zelv
