#pragma once

// TheSportsDB's football fixtures of a day and its team search, over the "metadata" HTTP client.
// The user's key (else the public test key) is one encoded path segment and is masked in logs.
// A status outside 200 to 299 fails with "TheSportsDB HTTP <status>"; a well-formed answer
// without the expected list gives an empty list; a text field of another kind fails the call.

#include "base/date_time.h"
#include "foundation/network/http_client.h"
#include "models/calendar_date.h"
#include "models/sports/sports_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>

namespace zelv {

class JsonObject;

class TheSportsDbClient {
public:
    static constexpr std::chrono::seconds kEventsTimeout{20};
    static constexpr std::chrono::seconds kSearchTimeout{15};
    static constexpr int64_t kMaxBodyBytes = 4 * 1024 * 1024;

    TheSportsDbClient(HttpClientPtr http, QString apiKey, const Clock& clock = Clock::system());

    // Sorted by kick-off, earliest first.
    QCoro::Task<QList<SportsFixture>> eventsForDay(CalendarDate day);
    // Football teams only; a query under two characters asks nothing.
    QCoro::Task<QList<SportsTeamRef>> searchTeams(QString query);

    // The events of one answer, for the tests and benches; none for a dropped event.
    static std::optional<SportsFixture> parseEvent(const JsonObject& event, const Clock& clock);
    static QList<SportsFixture> parseEvents(const QByteArray& body, const std::optional<QString>& contentType,
                                            const Clock& clock);
    static QList<SportsTeamRef> parseTeams(const QByteArray& body, const std::optional<QString>& contentType);

private:
    QUrl endpoint(const QString& name, const QList<std::pair<QString, QString>>& query) const;

    HttpClientPtr m_http;
    QString m_key;
    const Clock& m_clock;
};

} // namespace zelv
