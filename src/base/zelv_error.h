#pragma once

#include <QString>
#include <stdexcept>

namespace zelv {

// Base of every error that carries a message for the user.
class ZelvError : public std::runtime_error {
public:
    explicit ZelvError(const QString& message);
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// A JSON value of the wrong type, or unreadable input, where a record reader needs it.
class JsonFormatError : public ZelvError {
public:
    using ZelvError::ZelvError;
};

} // namespace zelv
