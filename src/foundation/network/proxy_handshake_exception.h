#pragma once

// The one error a proxy login failure surfaces as, with a fixed text that tells the user what to
// check; it carries the failure of the direct retry when there was one.

#include "base/zelv_error.h"

#include <exception>

namespace zelv {

class ProxyHandshakeException : public ZelvError {
public:
    static const QString kText;
    static const QString kTextWithFallback;

    explicit ProxyHandshakeException(std::exception_ptr fallbackError = nullptr);

    const std::exception_ptr& fallbackError() const { return m_fallbackError; }

private:
    std::exception_ptr m_fallbackError;
};

} // namespace zelv
