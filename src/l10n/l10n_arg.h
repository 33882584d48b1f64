#pragma once

#include <QString>
#include <QStringView>

namespace zelv {

// An argument that callers may fill with a text or an integer; it is inserted in its plain text
// form (the text unchanged, an integer in plain decimal).
class L10nArg {
public:
    L10nArg(const QString& text) : m_text(text) {}
    L10nArg(QStringView text) : m_text(text.toString()) {}
    L10nArg(int value);
    L10nArg(long value);
    L10nArg(long long value);
    L10nArg(unsigned value);
    L10nArg(unsigned long value);
    L10nArg(unsigned long long value);
    // A flag is not a count; make the caller say which text it means.
    L10nArg(bool) = delete;

    const QString& text() const { return m_text; }

private:
    QString m_text;
};

} // namespace zelv
