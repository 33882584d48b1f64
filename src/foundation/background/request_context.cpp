/*
 * Builds request contexts by copying one and changing a single field, so the context a caller
 * holds never changes. The interactive marker set in asInteractive() therefore survives later
 * withLabel() and withPriority() calls.
 */
#include "foundation/background/request_context.h"

namespace zelv {

RequestContext RequestContext::background(BackgroundPriority priority, QString label) {
    RequestContext c;
    c.m_priority = priority;
    c.m_label = std::move(label);
    return c;
}

RequestContext RequestContext::withLabel(QString label) const {
    RequestContext c = *this;
    c.m_label = std::move(label);
    return c;
}

RequestContext RequestContext::withPriority(BackgroundPriority priority) const {
    RequestContext c = *this;
    c.m_priority = priority;
    return c;
}

RequestContext RequestContext::asInteractive() const {
    RequestContext c = *this;
    c.m_interactive = true;
    return c;
}

// An interactive context leaves its priority out of the text, although the field is still kept.
QString RequestContext::toDiagnosticString() const {
    QString out = m_interactive ? QStringLiteral("interactive")
                                : QStringLiteral("background priority=") + toName(m_priority);
    if (!m_label.isEmpty()) out += QStringLiteral(" label=") + m_label;
    return out;
}

} // namespace zelv
