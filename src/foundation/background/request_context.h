#pragma once

// What a request is to the HTTP stack: interactive (the user waits for it) or background, with
// its priority and a label for the log. Passed explicitly from the caller down to the client, so
// a coroutine can neither lose it across a suspension nor leak it into unrelated work.

#include "foundation/background/background_priority.h"

#include <QString>

namespace zelv {

class RequestContext {
public:
    // Background work of normal priority without a label.
    RequestContext() = default;
    static RequestContext background(BackgroundPriority priority = BackgroundPriority::normal,
                                     QString label = {});

    // True only for contexts handed out by InteractiveWorkGate::run and those derived from them.
    bool isInteractive() const { return m_interactive; }
    BackgroundPriority priority() const { return m_priority; }
    const QString& label() const { return m_label; }

    // Derived contexts keep the interactive marker: work started from interactive work is
    // interactive too.
    RequestContext withLabel(QString label) const;
    RequestContext withPriority(BackgroundPriority priority) const;

    // "interactive label=…" or "background priority=low label=…", for log lines.
    QString toDiagnosticString() const;

private:
    // Only the gate marks work as interactive.
    friend class InteractiveWorkGate;
    RequestContext asInteractive() const;

    bool m_interactive = false;
    BackgroundPriority m_priority = BackgroundPriority::normal;
    QString m_label{};
};

} // namespace zelv
