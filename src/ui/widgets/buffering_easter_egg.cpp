/*
 * Counts taps and, on the third quick one, opens a joke card whose line and progress then move on
 * two timers. tap() leads to reveal(), which resets the card, reads the stored preference and
 * starts the timers unless motion is reduced. close() stops them and stores the preference after a
 * first viewing. Signals go out once the fields they announce are set.
 */
#include "ui/widgets/buffering_easter_egg.h"

#include "storage/stores/preference_store.h"
#include "ui/widgets/ui_clock.h"
#include "ui/widgets/ui_environment.h"

#include <QRandomGenerator>

#include <algorithm>

namespace zelv {

using namespace Qt::StringLiterals;

namespace {

// The count of ten is repeated in the line timer's modulo and in reveal()'s random start, so
// adding or removing a line means changing both.
const char* const kLines[] = {
    "Calibrating vibes…",           "Asking the router nicely…",    "Warming up the pixels…",
    "Convincing the last byte…",    "Untangling HDMI spaghetti…",   "Bribing the CDN with snacks…",
    "Downloading more buffering…",  "Consulting the Wi-Fi ghosts…", "Almost. So almost. Extremely almost.",
    "Rendering the spinner in 8K…",
};

} // namespace

BufferingEasterEgg::BufferingEasterEgg(QObject* parent)
    : QObject(parent), m_eta(u"soon\u2122"_s), m_rate(u"12 kb/s (optimistic)"_s) {
    m_tapTimer = UiClock::instance().newTimer([this] { m_taps = 0; });
    m_lineTimer = UiClock::instance().newTimer([this] {
        m_lineIndex = (m_lineIndex + 1) % 10;
        Q_EMIT tick();
    });
    m_wiggleTimer = UiClock::instance().newTimer([this] { wiggle(); });
}

BufferingEasterEgg::~BufferingEasterEgg() {
    m_tapTimer->stop();
    m_lineTimer->stop();
    m_wiggleTimer->stop();
    m_scope.dispose();
}

QString BufferingEasterEgg::line() const {
    return QString::fromUtf8(kLines[m_lineIndex]);
}

void BufferingEasterEgg::tap() {
    // Each tap restarts the window: taps at 0, 800 and 1600 ms open the card although they span
    // more than 900 ms.
    m_tapTimer->stop();
    ++m_taps;
    if (m_taps < 3) {
        m_tapTimer->start(kTapWindow, false);
        return;
    }
    m_taps = 0;
    reveal();
}

void BufferingEasterEgg::reveal() {
    if (m_open) return;
    const auto prefs = PreferenceStore::currentInstance();
    m_discovered = prefs && prefs->getBool(kPreference).value_or(false);
    m_lineIndex = int(QRandomGenerator::global()->bounded(10));
    m_progress = 0.99;
    m_eta = u"soon\u2122"_s;
    m_rate = u"12 kb/s (optimistic)"_s;
    m_open = true;
    // Nothing moves when the platform asks for no animations.
    if (!UiEnvironment::instance().reduceMotion()) {
        m_lineTimer->start(kLineEvery, true);
        m_wiggleTimer->start(kWiggleEvery, true);
    }
    Q_EMIT openChanged();
    Q_EMIT tick();
}

void BufferingEasterEgg::wiggle() {
    QRandomGenerator random(QRandomGenerator::global()->generate());
    // The start value 0.99 takes this branch and falls to between 0.987 and 0.989. Later steps add
    // 0.001 to 0.0025, so 0.9885 passes 0.989 on the next step and drops again on the one after.
    if (m_progress >= 0.989) {
        m_progress = 0.987 + random.generateDouble() * 0.002;
        m_eta = u"still soon\u2122"_s;
        m_rate = QString::number(random.bounded(8, 15)) + u" kb/s (courageous)"_s;
    } else {
        m_progress = std::min(0.99, m_progress + 0.001 + random.generateDouble() * 0.0015);
        m_eta = u"any second now"_s;
        m_rate = QString::number(random.bounded(10, 19)) + u" kb/s (optimistic)"_s;
    }
    Q_EMIT tick();
}

void BufferingEasterEgg::close() {
    if (!m_open) return;
    m_open = false;
    m_lineTimer->stop();
    m_wiggleTimer->stop();
    // Copied before the signal, whose handlers could reopen the card and reload m_discovered.
    const bool first = !m_discovered;
    Q_EMIT openChanged();
    if (!first) return;
    if (const auto prefs = PreferenceStore::currentInstance())
        m_scope.start(prefs->setBool(kPreference, true));
}

} // namespace zelv
