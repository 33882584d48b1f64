#pragma once

// Header fields of a request or response, in the order given; names compare without regard to
// letter case, and a name may occur more than once.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

namespace zelv {

class HttpHeaders {
public:
    using Field = std::pair<QString, QString>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields) : m_fields(fields) {}

    void add(const QString& name, const QString& value) { m_fields.append({name, value}); }
    // Replaces every field of that name with one.
    void set(const QString& name, const QString& value);
    void remove(QStringView name);

    bool contains(QStringView name) const;
    // The first value of that name.
    std::optional<QString> value(QStringView name) const;
    QStringList values(QStringView name) const;

    const QList<Field>& fields() const { return m_fields; }
    qsizetype size() const { return m_fields.size(); }
    bool isEmpty() const { return m_fields.isEmpty(); }
    auto begin() const { return m_fields.begin(); }
    auto end() const { return m_fields.end(); }

    bool operator==(const HttpHeaders& other) const = default;

private:
    QList<Field> m_fields;
};

// A request header whose value is a credential for its origin: Authorization and
// Proxy-Authorization of any scheme, Cookie, and the token and key headers of media servers and
// APIs (X-Plex-Token, X-Emby-Token, X-Emby-Authorization, X-Api-Key, X-…-Token, X-…-Key …).
bool isCredentialHeaderName(QStringView name);

} // namespace zelv
