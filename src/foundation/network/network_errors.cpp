/*
 * Builds error messages as kind plus detail, and turns a thrown error into display text.
 */
#include "foundation/network/network_errors.h"

namespace zelv {

NetworkError::NetworkError(const QString& kind, const QString& detail)
    : ZelvError(kind + detail), m_detail(detail) {}

QString errorText(const std::exception& error) {
    if (const auto* z = dynamic_cast<const ZelvError*>(&error)) return z->message();
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr& error) {
    // A null pointer gives an empty string; rethrowing is how the type behind an exception_ptr is
    // recovered.
    if (!error) return QString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace zelv
