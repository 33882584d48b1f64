#pragma once

// Records the calls of a theme's operations that are not built yet (their notBuiltReached
// signal), for tests that check the library asks for them at the right time.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace zelv::test {

class NotBuiltCalls {
public:
    template <class Theme> explicit NotBuiltCalls(Theme& theme) {
        QObject::connect(
            &theme, &Theme::notBuiltReached, m_context.get(),
            [this](const QString& member, const QStringList& args) { calls.emplace_back(member, args); });
    }

    int count(const QString& member) const {
        int n = 0;
        for (const auto& c : calls)
            n += c.first == member ? 1 : 0;
        return n;
    }
    // The arguments of each call of the member, in order.
    std::vector<QStringList> argsOf(const QString& member) const {
        std::vector<QStringList> out;
        for (const auto& c : calls)
            if (c.first == member) out.push_back(c.second);
        return out;
    }

    std::vector<std::pair<QString, QStringList>> calls;

private:
    // Ends the connection with the recorder.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

} // namespace zelv::test
