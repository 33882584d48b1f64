/*
 * Holds the one open quality question as a stored promise and lets the window's dialog answer it.
 * ask() fills the title and rows, stores the promise and suspends on it; choose() and cancel()
 * both end in finish(), which resumes the asker. m_answer doubles as the open flag, so a question
 * is open exactly as long as it is set.
 */
#include "ui/widgets/live_quality_dialog_state.h"

#include "l10n/app_localizations.h"
#include "ui/widgets/ui_localization.h"

#include <QJSEngine>
#include <QVariantMap>

namespace zelv {

LiveQualityDialogState& LiveQualityDialogState::instance() {
    static LiveQualityDialogState* state = new LiveQualityDialogState(); // process lifetime
    return *state;
}

LiveQualityDialogState* LiveQualityDialogState::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine could take ownership of the object and delete it while
    // instance() keeps handing out the pointer.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

QCoro::Task<std::optional<LiveQualityAnswer>>
LiveQualityDialogState::ask(QString title, QList<LiveQualityChoice> choices, bool withRemember) {
    // With no window to show it a question would wait for an answer that cannot come, and a second
    // one would overwrite the first one's rows and promise.
    if (m_answer || !m_hosted) co_return std::nullopt;
    m_title = std::move(title);
    m_rows.clear();
    for (const LiveQualityChoice& c : choices)
        m_rows.append(QVariantMap{{QStringLiteral("title"), c.title},
                                  {QStringLiteral("detail"), c.detail},
                                  {QStringLiteral("current"), c.current},
                                  {QStringLiteral("catchup"), c.catchup}});
    m_withRemember = withRemember;
    m_remember = false;
    m_answer.emplace();
    const Promise<std::optional<LiveQualityAnswer>> answer = *m_answer;
    Q_EMIT changed();
    co_return co_await answer;
}

void LiveQualityDialogState::finish(std::optional<LiveQualityAnswer> answer) {
    if (!m_answer) return;
    Promise<std::optional<LiveQualityAnswer>> promise = *m_answer;
    // Cleared before completing, so the resumed asker can already put a new question, and a
    // finish() called from a changed() handler finds nothing left to complete.
    m_answer.reset();
    Q_EMIT changed();
    promise.complete(answer);
}

void LiveQualityDialogState::choose(int row) {
    if (row < 0 || row >= m_rows.size()) return;
    finish(LiveQualityAnswer{.row = row, .remember = m_withRemember && m_remember});
}

void LiveQualityDialogState::cancel() {
    finish(std::nullopt);
}

QString LiveQualityDialogState::hint() const {
    return uiLocalization().catalogue().preferredQualityHint();
}

QString LiveQualityDialogState::rememberLabel() const {
    return uiLocalization().catalogue().rememberForThisChannel();
}

QString LiveQualityDialogState::cancelLabel() const {
    return uiLocalization().catalogue().cancel();
}

void LiveQualityDialogState::setRemember(bool on) {
    if (on == m_remember) return;
    m_remember = on;
    Q_EMIT changed();
}

void LiveQualityDialogState::setHosted(bool on) {
    if (on == m_hosted) return;
    m_hosted = on;
    // A window that goes answers its open question.
    if (!on) finish(std::nullopt);
    Q_EMIT changed();
}

} // namespace zelv
