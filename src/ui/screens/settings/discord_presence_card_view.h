#pragma once

// The Discord presence card's view state: presence on, and the title hidden. Each switch shows
// its new value at once, then the process-wide service stores it; once it answers, the card takes
// the service's value (so two quick flips end on what the service holds).

#include "foundation/async/task_scope.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zelv {

class DiscordPresenceCardView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool hideTitle READ hideTitle NOTIFY changed)
    // A build given no Discord application id never connects: the card says so under the switches.
    Q_PROPERTY(QString unavailableText READ unavailableText CONSTANT)

public:
    explicit DiscordPresenceCardView(QObject* parent = nullptr);
    ~DiscordPresenceCardView() override;

    bool enabled() const;
    bool hideTitle() const;
    QString unavailableText() const;

    // The moment a switch flips: the card shows the new value.
    Q_INVOKABLE void showEnabled(bool on);
    Q_INVOKABLE void showHideTitle(bool on);
    // Once the switch has settled: the service stores it.
    Q_INVOKABLE void setEnabled(bool on);
    Q_INVOKABLE void setHideTitle(bool on);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> storeEnabled(bool on);
    QCoro::Task<> storeHideTitle(bool on);

    // Taken from the service the first time they are read.
    mutable std::optional<bool> m_enabled;
    mutable std::optional<bool> m_hideTitle;
    TaskScope m_scope;
};

} // namespace zelv
