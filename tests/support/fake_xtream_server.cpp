#include "fake_xtream_server.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zelv::test {

namespace {

// Keeps the array elements whose "category_id" text equals the one asked for. Test data only:
// QJsonDocument's key order does not matter to the client.
std::string filterByCategory(const std::string& json, const std::string& categoryId) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    if (!doc.isArray()) return json;
    QJsonArray kept;
    for (const QJsonValue& v : doc.array()) {
        const QJsonValue id = v.toObject().value(QStringLiteral("category_id"));
        const QString text = id.isString() ? id.toString() : QString::number(id.toInteger());
        if (text.toStdString() == categoryId) kept.append(v);
    }
    return QJsonDocument(kept).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

FakeXtreamServer::FakeXtreamServer() {
    m_server.routes().Get("/player_api.php", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string action = req.has_param("action") ? req.get_param_value("action") : std::string();
        std::lock_guard lock(m_mutex);
        ++m_counts[action];
        ++m_total;
        if (auto it = m_failures.find(action); it != m_failures.end()) {
            res.status = it->second;
            res.set_content("{\"error\":\"failed\"}", m_contentType);
            return;
        }
        const bool loggedIn =
            req.get_param_value("username") == m_user && req.get_param_value("password") == m_password;
        if (!loggedIn) {
            res.set_content("{\"user_info\":{\"auth\":0}}", m_contentType);
            return;
        }
        if (action.empty()) {
            res.set_content(m_authAnswer, m_contentType);
            return;
        }
        auto it = m_lists.find(action);
        std::string body = it == m_lists.end() ? std::string("[]") : it->second;
        if (req.has_param("category_id")) body = filterByCategory(body, req.get_param_value("category_id"));
        res.set_content(body, m_contentType);
    });
    m_authAnswer = "{\"user_info\":{\"auth\":1,\"status\":\"Active\"},\"server_info\":{}}";
    m_server.start();
}

FakeXtreamServer::~FakeXtreamServer() {
    m_server.stop();
}

QString FakeXtreamServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.port());
}

void FakeXtreamServer::setAccount(std::string username, std::string password) {
    std::lock_guard lock(m_mutex);
    m_user = std::move(username);
    m_password = std::move(password);
}

void FakeXtreamServer::setAuthAnswer(std::string json) {
    std::lock_guard lock(m_mutex);
    m_authAnswer = std::move(json);
}

void FakeXtreamServer::setList(const std::string& action, std::string json) {
    std::lock_guard lock(m_mutex);
    m_lists[action] = std::move(json);
}

void FakeXtreamServer::failAction(const std::string& action, int status) {
    std::lock_guard lock(m_mutex);
    m_failures[action] = status;
}

void FakeXtreamServer::clearFailure(const std::string& action) {
    std::lock_guard lock(m_mutex);
    m_failures.erase(action);
}

void FakeXtreamServer::setContentType(std::string contentType) {
    std::lock_guard lock(m_mutex);
    m_contentType = std::move(contentType);
}

int FakeXtreamServer::requests(const std::string& action) const {
    std::lock_guard lock(m_mutex);
    auto it = m_counts.find(action);
    return it == m_counts.end() ? 0 : it->second;
}

int FakeXtreamServer::totalRequests() const {
    std::lock_guard lock(m_mutex);
    return m_total;
}

void FakeXtreamServer::resetCounts() {
    std::lock_guard lock(m_mutex);
    m_counts.clear();
    m_total = 0;
}

} // namespace zelv::test
