/*
 * Holds one SQL value in a variant whose held alternative is its storage class. The constructors
 * pick the alternative from the C++ type, and the accessors fall back to zero or empty instead of
 * throwing.
 */
#pragma once

// One SQL value as bound or read: NULL, integer, real, text or blob.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace zelv {

class SqliteValue {
public:
    SqliteValue() = default;
    SqliteValue(std::nullptr_t) {}
    SqliteValue(int v) : m_v(int64_t(v)) {}
    SqliteValue(int64_t v) : m_v(v) {}
    SqliteValue(double v) : m_v(v) {}
    // SQLite has no boolean class, so true is kept as the integer 1 and false as 0.
    SqliteValue(bool v) : m_v(int64_t(v ? 1 : 0)) {}
    SqliteValue(QString v) : m_v(std::move(v)) {}
    SqliteValue(const char16_t* v) : m_v(QString::fromUtf16(v)) {}
    SqliteValue(QByteArray blob) : m_v(std::move(blob)) {}
    // An absent optional leaves the value as NULL.
    template <typename T> SqliteValue(const std::optional<T>& v) {
        if (v) *this = SqliteValue(*v);
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    bool isInt() const { return std::holds_alternative<int64_t>(m_v); }
    bool isDouble() const { return std::holds_alternative<double>(m_v); }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isText() const { return std::holds_alternative<QString>(m_v); }
    bool isBlob() const { return std::holds_alternative<QByteArray>(m_v); }

    int64_t toInt() const {
        if (isInt()) return std::get<int64_t>(m_v);
        // The fraction is cut off, not rounded: 2.9 gives 2 and -2.9 gives -2.
        if (isDouble()) return int64_t(std::get<double>(m_v));
        return 0;
    }
    double toDouble() const {
        if (isDouble()) return std::get<double>(m_v);
        if (isInt()) return double(std::get<int64_t>(m_v));
        return 0;
    }
    // The text of a text value; empty otherwise.
    const QString& text() const {
        // Static, so the returned reference stays valid when there is no text to refer to.
        static const QString empty;
        return isText() ? std::get<QString>(m_v) : empty;
    }
    const QByteArray& blob() const {
        static const QByteArray empty;
        return isBlob() ? std::get<QByteArray>(m_v) : empty;
    }
    // The value as text: numbers in decimal, NULL as the empty text.
    QString textForm() const;

    const auto& variant() const { return m_v; }
    // The held types must match as well: integer 1 and real 1.0 are not equal.
    bool operator==(const SqliteValue& o) const = default;

private:
    // monostate comes first, so a default-constructed value is NULL.
    std::variant<std::monostate, int64_t, double, QString, QByteArray> m_v;
};

} // namespace zelv
