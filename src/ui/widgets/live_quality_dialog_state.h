#pragma once

// The window's quality dialog: one question at a time. The dialog in the root window reads the
// title and rows, answers with choose() or cancel(), and says while it is there (hosted), so
// that the prompt is only asked of a window that shows it.

#include "foundation/async/promise.h"
#include "ui/widgets/live_quality_prompt.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace zelv {

class LiveQualityDialogState final : public QObject, public LiveQualityPrompt {
    Q_OBJECT
    QML_NAMED_ELEMENT(LiveQualityPrompts)
    QML_SINGLETON
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString rememberLabel READ rememberLabel NOTIFY changed)
    Q_PROPERTY(QString cancelLabel READ cancelLabel NOTIFY changed)
    // Rows of {title, detail, current, catchup}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool withRemember READ withRemember NOTIFY changed)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY changed)
    Q_PROPERTY(bool hosted READ hosted WRITE setHosted NOTIFY changed)

public:
    static LiveQualityDialogState& instance();
    static LiveQualityDialogState* create(QQmlEngine*, QJSEngine*);

    // A second question while one is open answers none at once.
    QCoro::Task<std::optional<LiveQualityAnswer>> ask(QString title, QList<LiveQualityChoice> choices,
                                                      bool withRemember) override;
    Q_INVOKABLE void choose(int row);
    Q_INVOKABLE void cancel();

    bool isOpen() const { return m_answer.has_value(); }
    QString title() const { return m_title; }
    QString hint() const;
    QString rememberLabel() const;
    QString cancelLabel() const;
    QVariantList rows() const { return m_rows; }
    bool withRemember() const { return m_withRemember; }
    bool remember() const { return m_remember; }
    void setRemember(bool on);
    bool hosted() const { return m_hosted; }
    void setHosted(bool on);

Q_SIGNALS:
    void changed();

private:
    LiveQualityDialogState() = default;
    void finish(std::optional<LiveQualityAnswer> answer);

    std::optional<Promise<std::optional<LiveQualityAnswer>>> m_answer;
    QString m_title;
    QVariantList m_rows;
    bool m_withRemember = false;
    bool m_remember = false;
    bool m_hosted = false;
};

} // namespace zelv
