// Links that leave the program: only http and https addresses reach the system's handler.

#include "services/app_services/external_browser.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zelv;

namespace {

// Catches links that would leave the program and checks which ones are let out. Handlers for six
// schemes point at one object whose slot stores the addresses it receives, so no browser starts.
// Each address then goes through ExternalBrowser::open, and the test compares both the returned
// value and the number of links caught.
class Catcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;
public Q_SLOTS:
    void take(const QUrl& url) { opened.append(url); }
};

} // namespace

TEST(ExternalBrowser, OnlyHttpAndHttpsLeave) {
    Catcher catcher;
    // The refused schemes get a handler too, so a link let through by mistake lands in the list
    // and not in a real program.
    for (const char* scheme : {"http", "https", "file", "javascript", "zelv", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "take");
    struct Case {
        const char* url;
        bool opens;
    };
    for (const Case& c : std::initializer_list<Case>{{" https://ads.test/landing?x=1 ", true},
                                                     {"http://ads.test/", true},
                                                     {"file:///etc/passwd", false},
                                                     {"javascript:alert(1)", false},
                                                     {"zelv://add?x", false},
                                                     {"mailto:a@b.test", false},
                                                     {"http://", false},
                                                     {"", false}}) {
        SCOPED_TRACE(c.url);
        catcher.opened.clear();
        // A refusal must show twice: open returns false and nothing reaches the handler. The first
        // address also shows that blanks around a link don't stop it.
        EXPECT_EQ(ExternalBrowser::open(QString::fromLatin1(c.url)), c.opens);
        EXPECT_EQ(catcher.opened.size(), c.opens ? 1 : 0);
    }
    // Handlers are registered for the whole process, so they are taken out again for the tests
    // that follow.
    for (const char* scheme : {"http", "https", "file", "javascript", "zelv", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

#include "external_browser_test.moc"
