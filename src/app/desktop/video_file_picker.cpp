/*
 * Turns a dialog that answers by calling back into a result a coroutine can await. A pick stores a
 * promise in m_answer and emits pickRequested; picked, cancelled or the loss of the dialog then
 * ends in finish, which completes it. A filled m_answer also marks a pick as running, so a second
 * request gets nullopt at once.
 */
#include "app/desktop/video_file_picker.h"

#include "foundation/diagnostics/zelv_log.h"

#include <QJSEngine>

namespace zelv {

VideoFilePicker& VideoFilePicker::instance() {
    static VideoFilePicker* picker = new VideoFilePicker(); // process lifetime; QML never owns it
    return *picker;
}

VideoFilePicker* VideoFilePicker::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

QCoro::Task<std::optional<QStringList>> VideoFilePicker::pickVideoFiles() {
    if (!m_hosted || m_answer) co_return std::nullopt;
    m_answer.emplace();
    m_extensions.clear();
    // Copied before the signal, because a handler that answers immediately makes finish empty
    // m_answer.
    const Promise<std::optional<QStringList>> answer = *m_answer;
    Q_EMIT pickRequested();
    co_return co_await answer;
}

QCoro::Task<std::optional<QString>> VideoFilePicker::pickFile(QStringList extensions) {
    // An empty list is refused because singleFile and nameFilters recognise a single-file pick by
    // its extensions.
    if (!m_hosted || m_answer || extensions.isEmpty()) co_return std::nullopt;
    m_answer.emplace();
    m_extensions = extensions;
    const Promise<std::optional<QStringList>> answer = *m_answer;
    Q_EMIT pickRequested();
    const std::optional<QStringList> paths = co_await answer;
    if (!paths || paths->isEmpty()) co_return std::nullopt;
    co_return paths->first();
}

void VideoFilePicker::finish(std::optional<QStringList> paths) {
    if (!m_answer) return;
    Promise<std::optional<QStringList>> promise = *m_answer;
    // Emptied before completing, so that a waiter resumed by complete can start the next pick.
    m_answer.reset();
    promise.complete(std::move(paths));
}

void VideoFilePicker::picked(const QList<QUrl>& files) {
    QStringList paths;
    for (const QUrl& url : files) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
        else
            ZelvLog::w(QStringLiteral("library"), QStringLiteral("picked file skipped: not a local file"));
    }
    // If no file was local this is an empty list, not nullopt; pickFile treats both as no choice.
    finish(std::move(paths));
}

void VideoFilePicker::cancelled() {
    finish(std::nullopt);
}

void VideoFilePicker::setHosted(bool on) {
    if (on == m_hosted) return;
    m_hosted = on;
    // Without its dialog a running pick would get no answer, so it ends as cancelled.
    if (!on) finish(std::nullopt);
    Q_EMIT hostedChanged();
}

QStringList VideoFilePicker::nameFilters() const {
    if (!m_extensions.isEmpty()) {
        QStringList globs;
        // Extensions come without a dot: json and zip give "Export files (*.json *.zip)".
        for (const QString& e : m_extensions)
            globs << u"*." + e;
        return {u"Export files (" + globs.join(u' ') + u")", QStringLiteral("All files (*)")};
    }
    return {QStringLiteral("Video files (*.mp4 *.m4v *.mkv *.avi *.mov *.webm *.ts *.m2ts *.mpg *.mpeg *.wmv "
                           "*.flv *.3gp *.ogv)"),
            QStringLiteral("All files (*)")};
}

} // namespace zelv
