// The television form used with the remote alone, in the program's own window at 1920 × 1080:
// nginx serves an M3U playlist (channels with a guide, films) and a panel's series. From the
// home, every page of the rail is reached with keys only (Left to the rail, Up and Down along
// it, Select); on each, every visible item that takes a click or a tap lies in a focus stop, and
// the stops the arrows reach from the page's first focus cover all of them; an unreachable one
// fails the test with its name. Back from a page pushed over the shell returns one page and
// never leaves the program. Screenshots of each page with its first focus.

#include "app/router/zelv_router.h"
#include "library/core/library_provider.h"
#include "library/downloads/library_downloads.h"
#include "library/live/live_pages.h"
#include "library/live/live_theme.h"
#include "library/playback/playback_provider.h"
#include "library/sources/sources_theme.h"
#include "library/startup/startup_theme.h"
#include "library/vod/vod_prefetch.h"
#include "library/vod/vod_theme.h"
#include "support/coro_test.h"
#include "support/fake_xtream_server.h"
#include "support/media_clip.h"
#include "support/proxy_servers.h"
#include "support/screens/interface_session.h"
#include "ui/widgets/tv/tv_select_activation.h"
#include "ui/widgets/tv/tv_shell_focus.h"
#include "ui/widgets/tv/tv_shell_rail.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace zelv;
using namespace Qt::StringLiterals;
using ScreenSession = test::InterfaceSession;

namespace {

// A link Select opens is kept here instead of going to a browser.
class LinkCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;
public Q_SLOTS:
    void take(const QUrl& url) { opened.append(url); }
};

// The films all play the one clip that a test may put at filmUrl.
QByteArray playlist(const QString& guideUrl, const QString& filmUrl) {
    QStringList lines{u"#EXTM3U url-tvg=\""_s + guideUrl + u'"'};
    for (int i = 0; i < 24; ++i)
        lines << QStringLiteral("#EXTINF:-1 tvg-id=\"ch%1\" group-title=\"Group %2\",Channel %1")
                     .arg(i)
                     .arg(i % 3)
              << QStringLiteral("http://127.0.0.1:9/live/%1.ts").arg(i);
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("#EXTINF:-1 group-title=\"Movies\",Film %1 (20%2)").arg(i).arg(10 + i)
              << filmUrl;
    return lines.join(u'\n').toUtf8();
}

QByteArray guide() {
    constexpr int64_t kSlotMs = 3600000;
    const int64_t start = QDateTime::currentMSecsSinceEpoch() - 2 * kSlotMs;
    auto stamp = [](int64_t ms) -> QString {
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(u"yyyyMMddHHmmss"_s) +
               u" +0000"_s;
    };
    QStringList xml{u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"_s, u"<tv>"_s};
    for (int c = 0; c < 24; ++c)
        xml << QStringLiteral("<channel id=\"ch%1\"><display-name>Channel %1</display-name></channel>")
                   .arg(c);
    for (int c = 0; c < 24; ++c)
        for (int h = 0; h < 5; ++h)
            xml << QStringLiteral(
                       "<programme start=\"%1\" stop=\"%2\" channel=\"ch%3\"><title>Show %3.%4</title>"
                       "</programme>")
                       .arg(stamp(start + h * kSlotMs), stamp(start + (h + 1) * kSlotMs))
                       .arg(c)
                       .arg(h);
    xml << u"</tv>"_s;
    return xml.join(u'\n').toUtf8();
}

std::string seriesInfo() {
    std::string episodes;
    for (int e = 1; e <= 4; ++e)
        episodes += (e > 1 ? "," : "") + std::string(R"({"id":"90)") + std::to_string(e) +
                    R"(","episode_num":)" + std::to_string(e) + R"(,"title":"Episode )" + std::to_string(e) +
                    R"(","container_extension":"mkv"})";
    return R"({"info":{"name":"Harbour Lights"},"seasons":[{"season_number":1,"name":"Season 1"}],)"
           R"("episodes":{"1":[)" +
           episodes + "]}}";
}

// The protected signal check, for telling a pointer area with a handler from a plain blocker.
struct SignalPeek : QObject {
    using QObject::isSignalConnected;
};

bool connected(QObject* object, const char* signature) {
    const int index = object->metaObject()->indexOfSignal(signature);
    if (index < 0) return false;
    return static_cast<SignalPeek*>(object)->isSignalConnected(object->metaObject()->method(index));
}

bool isStop(QQuickItem* item) {
    return item->property("tvFocusStop").toBool() && item->isVisible() && item->isEnabled() &&
           item->width() > 0 && item->height() > 0;
}

bool inside(QQuickItem* item, QQuickItem* ancestor) {
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p == ancestor) return true;
    return false;
}

// The focus stop around an item (itself included), or null.
QQuickItem* stopAround(QQuickItem* item) {
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p->property("tvFocusStop").toBool()) return p;
    return nullptr;
}

QString nameOf(QQuickItem* item) {
    QStringList path;
    for (QQuickItem* p = item; p && path.size() < 4; p = p->parentItem())
        path << (p->objectName().isEmpty()
                     ? QString::fromLatin1(p->metaObject()->className()).section(u'_', 0, 0)
                     : p->objectName());
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return path.join(u" < "_s) +
           QStringLiteral(" at %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

bool wholeInWindow(QQuickItem* item, QQuickWindow* window) {
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return r.right() > 0 && r.bottom() > 0 && r.left() < window->width() && r.top() < window->height();
}

// Every visible, enabled item of the page that answers a click or a tap, and lies in the window.
QList<QQuickItem*> actionables(QQuickItem* page, QQuickWindow* window) {
    QList<QQuickItem*> out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        for (QQuickItem* child : item->childItems()) {
            if (!child->isVisible() || !child->isEnabled() || child->opacity() == 0) continue;
            const QByteArray type = child->metaObject()->className();
            // A mouse area's own enabled is not the item's; a wheel-only area refuses presses.
            const bool area = type.startsWith("QQuickMouseArea") && child->property("enabled").toBool() &&
                              (connected(child, "clicked(QQuickMouseEvent*)") ||
                               connected(child, "pressAndHold(QQuickMouseEvent*)"));
            bool tapped = false;
            for (QObject* o : child->children())
                if (QByteArray(o->metaObject()->className()).startsWith("QQuickTapHandler") &&
                    o->property("enabled").toBool() && connected(o, "tapped(QEventPoint,Qt::MouseButton)"))
                    tapped = true;
            if ((area || tapped) && child->width() > 0 && child->height() > 0 && wholeInWindow(child, window))
                out << child;
            walk(child);
        }
    };
    walk(page);
    return out;
}

// The stop that covers a pointer target: a stop around it, else a visible stop whose rectangle
// holds its centre.
QQuickItem* coveringStop(QQuickItem* target, const QList<QQuickItem*>& stops) {
    if (QQuickItem* s = stopAround(target); s && isStop(s)) return s;
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    for (QQuickItem* s : stops)
        if (s->mapRectToScene(QRectF(0, 0, s->width(), s->height())).contains(centre)) return s;
    return nullptr;
}

class TvRemoteWalk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::NginxServer::isInstalled()) GTEST_SKIP() << "nginx is not installed";
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &links, "take");
        xtream.setAccount("alice", "s3cret");
        xtream.setLiveCategories("[]");
        xtream.setLiveStreams("[]");
        xtream.setVodCategories("[]");
        xtream.setVodStreams("[]");
        xtream.setSeriesCategories(R"([{"category_id":"20","category_name":"Shows"}])");
        xtream.setSeries(R"([{"series_id":9,"name":"Harbour Lights","category_id":"20"}])");
        xtream.setSeriesInfo("9", seriesInfo());
        nginx = std::make_unique<test::NginxServer>(u"    location = /player_api.php { proxy_pass "_s +
                                                    xtream.baseUrl() + u"; }\n"_s);
        write(u"guide.xml"_s, guide());
        write(u"list.m3u"_s, playlist(nginx->url(u"/guide.xml"_s), nginx->url(u"/film.mp4"_s)));
    }

    void write(const QString& name, const QByteArray& body) {
        QFile f(nginx->root() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
    }

    void addLibrary(ScreenSession& session) {
        LibraryProvider* library = session.library();
        test::runTask(library->sources().addM3uSource(u"Home"_s, nginx->url(u"/list.m3u"_s)));
        test::runTask(library->sources().addXtreamSource(nginx->url(QString()), std::nullopt, u"Panel"_s,
                                                         u"alice"_s, u"s3cret"_s,
                                                         SourceAddOptions{.epgEnabled = false}));
        EXPECT_TRUE(ScreenSession::waitFor([&] { return library->live().hasLiveDb(); }, 60000));
    }

    static QQuickItem* focus(ScreenSession& session) { return session.window()->activeFocusItem(); }

    // Left until the focus is on the rail; false when it never gets there.
    static bool toRail(ScreenSession& session, QQuickItem* rail) {
        for (int i = 0; i < 30; ++i) {
            if (inside(focus(session), rail)) return true;
            session.key(Qt::Key_Left);
            session.settle();
        }
        return inside(focus(session), rail);
    }

    // Up or Down along the rail to the entry, then Select. A tab chosen a moment ago pins the
    // focus to its entry for a few frames: the walk moves on once the pin has gone.
    static bool selectOnRail(ScreenSession& session, QQuickItem* rail, const QString& entryName) {
        QQuickItem* entry = session.find(entryName);
        if (!entry || !toRail(session, rail)) return false;
        auto* rules = rail->property("rules").value<QObject*>();
        ScreenSession::waitFor([&] {
            session.settle();
            return !rules || !rules->property("pinned").toBool();
        });
        for (int i = 0; i < 12 && !inside(focus(session), entry); ++i) {
            const double here = focus(session)->mapToScene(QPointF(0, 0)).y();
            const double there = entry->mapToScene(QPointF(0, 0)).y();
            session.key(there > here ? Qt::Key_Down : Qt::Key_Up);
            session.settle();
        }
        if (!inside(focus(session), entry)) return false;
        session.key(Qt::Key_Return);
        return true;
    }

    struct Walked {
        int actionable = 0;
        int reached = 0;
        QStringList unreached;
        bool found = false;
    };

    // From the page's first focus, every stop the arrows reach (a stop once reached may be
    // returned to), without the rail; then every pointer target of the page against them. With a
    // target, it stops once an arrow has put the focus on it.
    static Walked walk(ScreenSession& session, QQuickItem* page, QQuickItem* rail,
                       QQuickItem* target = nullptr) {
        // Pointers to compare only; what a screen lets go of while the walk goes (a bar that
        // hides) is held weakly.
        QSet<QQuickItem*> reached;
        QList<QPointer<QQuickItem>> queue;
        QSet<QQuickItem*> targets;
        QHash<QQuickItem*, QPointer<QQuickItem>> alive;
        QHash<QQuickItem*, QString> names;
        auto scanTargets = [&] {
            for (QQuickItem* t : actionables(page, session.window()))
                if (!inside(t, rail) && !targets.contains(t)) {
                    targets.insert(t);
                    alive.insert(t, QPointer<QQuickItem>(t));
                    names.insert(t, nameOf(t));
                }
        };
        QList<QPointer<QQuickItem>> reachedAlive;
        QQuickItem* first = stopAround(focus(session));
        if (first && inside(first, page) && !inside(first, rail)) {
            reached.insert(first);
            reachedAlive << first;
            queue << first;
        }
        QSet<QQuickItem*> coveredTargets;
        auto coverVisible = [&] {
            scanTargets();
            const QList<QQuickItem*> stops = FocusNavigator::focusStops(page);
            for (QQuickItem* t : std::as_const(targets)) {
                if (coveredTargets.contains(t) || !alive.value(t)) continue;
                if (QQuickItem* s = coveringStop(t, stops); s && reached.contains(s))
                    coveredTargets.insert(t);
            }
        };
        // A page may add a control while the walk goes (a source card once a background sync
        // ends): a target left over sends the walk round the reached stops again, whose
        // neighbours were looked at before it was there.
        for (int round = 0; round < 3; ++round) {
            for (int guard = 0; !queue.isEmpty() && guard < 600; ++guard) {
                QQuickItem* from = queue.takeFirst();
                if (!from || !from->isVisible()) continue;
                const QPointer<QQuickItem> held(from);
                for (Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Up, Qt::Key_Left}) {
                    if (!held || !held->isVisible()) break;
                    from->forceActiveFocus(Qt::TabFocusReason);
                    session.settle();
                    session.key(key);
                    session.settle();
                    QQuickItem* now = stopAround(focus(session));
                    if (target && now == target) return Walked{.found = true};
                    if (now && inside(now, page) && !inside(now, rail) && !reached.contains(now)) {
                        reached.insert(now);
                        reachedAlive << now;
                        queue << now;
                    }
                    if (!target) coverVisible();
                }
            }
            coverVisible();
            if (target) break;
            bool left = false;
            for (QQuickItem* t : std::as_const(targets))
                if (alive.value(t) && alive.value(t)->isVisible() && !coveredTargets.contains(t)) left = true;
            if (!left) break;
            for (const QPointer<QQuickItem>& r : std::as_const(reachedAlive))
                if (r && r->isVisible()) queue << r;
        }
        Walked out;
        for (QQuickItem* t : std::as_const(targets)) {
            // One the page let go of before a key reached it is no longer on it; what the page
            // built in its place is a target of its own.
            if (!coveredTargets.contains(t) && !alive.value(t)) continue;
            ++out.actionable;
            if (coveredTargets.contains(t))
                ++out.reached;
            else
                out.unreached << names.value(t);
        }
        return out;
    }

    static QQuickItem* visiblePage(ScreenSession& session, const QString& name) {
        QQuickItem* found = nullptr;
        for (QQuickItem* p : session.findAll(name))
            if (p->isVisible()) found = p;
        return found;
    }

    // The first focus stop inside the item (itself included), or null.
    static QQuickItem* stopIn(QQuickItem* item) {
        if (!item) return nullptr;
        if (isStop(item)) return item;
        for (QQuickItem* c : item->childItems())
            if (QQuickItem* d = stopIn(c)) return d;
        return nullptr;
    }

    // What the page still waits for before its rows stand, empty once nothing: the library's
    // start, its syncs and the catalogue's prefetch have ended (each end rebuilds rows that list
    // sources or counts), the page's own states report no load or search running and a staged
    // reveal done, every loader holds its item, and every list or grid with rows has built some.
    static QString stillBuilding(ScreenSession& session, QQuickItem* page) {
        LibraryProvider* library = session.library();
        if (!library->startup().bootstrapDeferredDone()) return u"the deferred start"_s;
        if (library->startup().loading()) return u"the library's start"_s;
        for (const IptvSource& source : library->sources().sources())
            if (library->isSourceSyncActivity(source.id())) return u"a sync of "_s + source.name();
        if (library->vod().prefetch().isVodPrefetching()) return u"the catalogue prefetch"_s;
        if (library->epgReloadProgress()) return u"the guide reload"_s;
        if (!page) return u"the page"_s;
        static const char* const running[] = {"loading", "loadingMore", "busy", "searching",
                                              "remoteSearching"};
        QList<QObject*> objects{page};
        objects += page->findChildren<QObject*>();
        for (QObject* o : std::as_const(objects)) {
            auto* item = qobject_cast<QQuickItem*>(o);
            if (item && !item->isVisible()) continue;
            const QMetaObject* meta = o->metaObject();
            const QString type = QString::fromLatin1(meta->className()).section(u'_', 0, 0);
            for (const char* name : running) {
                const int i = meta->indexOfProperty(name);
                if (i >= 0 && meta->property(i).typeId() == QMetaType::Bool &&
                    meta->property(i).read(o).toBool())
                    return type + u'.' + QString::fromLatin1(name);
            }
            if (const int i = meta->indexOfProperty("revealDone");
                i >= 0 && !meta->property(i).read(o).toBool())
                return type + u".revealDone"_s;
            if (!item) continue;
            // A loader's status 2 is loading.
            if (meta->className() == QByteArrayLiteral("QQuickLoader") && o->property("active").toBool() &&
                o->property("status").toInt() == 2)
                return u"a loader of "_s + nameOf(item);
            // A list or grid (not a combo box, whose content item is its text).
            if (o->inherits("QQuickItemView") && o->property("count").toInt() > 0) {
                auto* rows = o->property("contentItem").value<QQuickItem*>();
                if (rows && rows->childItems().isEmpty()) return u"the rows of "_s + nameOf(item);
            }
        }
        return {};
    }

    // The page's rows have built: nothing it waits for is left, then one frame lays them out.
    static void settleTargets(ScreenSession& session, QQuickItem* page) {
        QString waiting;
        const bool built = ScreenSession::waitFor(
            [&] {
                session.settle();
                waiting = stillBuilding(session, page);
                return waiting.isEmpty();
            },
            60000);
        ASSERT_TRUE(built) << "the page still waits for " << waiting.toStdString();
        session.settle();
    }

    // The page's focus: the one it takes, else Right from the rail.
    static bool enter(ScreenSession& session, QQuickItem* page) {
        return ScreenSession::waitFor([&] {
            if (!inside(focus(session), page)) session.key(Qt::Key_Right);
            session.settle();
            return inside(focus(session), page);
        });
    }

    // The arrows from the page's focus bring the focus to the stop.
    static bool reach(ScreenSession& session, QQuickItem* page, QQuickItem* rail, QQuickItem* stop) {
        return stop && (stopAround(focus(session)) == stop || walk(session, page, rail, stop).found);
    }

    // From the rail to the catalogue's films or series (segment 0 or 1), the focus on a poster of
    // its shelves; the poster's stop, or null.
    static QQuickItem* catalogPoster(ScreenSession& session, QQuickItem* rail, int segment) {
        if (!selectOnRail(session, rail, u"tvRailItem2"_s)) return nullptr;
        QQuickItem* catalog = nullptr;
        if (!ScreenSession::waitFor([&] { return (catalog = visiblePage(session, u"CatalogScreen"_s)); }) ||
            !enter(session, catalog))
            return nullptr;
        QQuickItem* segments = session.find(u"catalogTvSegments"_s);
        if (!segments) return nullptr;
        QList<QQuickItem*> segmentStops;
        for (QQuickItem* s : session.findAll(u"tvSegment"_s))
            if (inside(s, segments)) segmentStops << s;
        if (segmentStops.size() != 2) return nullptr;
        std::sort(segmentStops.begin(), segmentStops.end(),
                  [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
        segmentStops[segment]->forceActiveFocus(Qt::TabFocusReason);
        session.key(Qt::Key_Return);
        const auto tileOf = [&](QQuickItem* item) -> QQuickItem* {
            for (QQuickItem* p = item; p; p = p->parentItem())
                if (p->objectName() == u"mediaTileFocus"_s && inside(p, catalog)) return p;
            return nullptr;
        };
        if (!ScreenSession::waitFor([&] {
                session.settle();
                for (QQuickItem* t : session.findAll(u"mediaTileFocus"_s))
                    if (t->isVisible() && inside(t, catalog)) return true;
                return false;
            }))
            return nullptr;
        segmentStops[segment]->forceActiveFocus(Qt::TabFocusReason);
        QQuickItem* poster = nullptr;
        for (int i = 0; i < 6 && !poster; ++i) {
            session.key(Qt::Key_Down);
            session.settle();
            poster = tileOf(focus(session));
        }
        return poster;
    }

    struct Selected {
        int pressed = 0;
        int acted = 0;
        QStringList idle;
        QStringList broken;
    };

    // Select on each stop of the page that the arrows reached from its first focus, one at a
    // time: the stop's select action runs (a text field begins editing instead), and whatever it
    // opened (a page over it, a sheet, a menu) Back closes again, leaving the page as it was,
    // on the same route, with the focus in it. A stop whose press acted nothing, and one after
    // which the page never came back, are named.
    // `reopen`, for a page opened from another: brings it back the way the walk came, when a
    // press left it (its own back control, or a settings page for another).
    static Selected selectEach(ScreenSession& session, const QString& pageName, QQuickItem* rail,
                               const QString& railEntry, const std::function<bool()>& reopen = {}) {
        const QString path = session.router().currentPath();
        const int depth = session.router().depth();
        const int branch = session.router().shellBranch();
        // The page as it stands now: a page pushed over the shell is built again when a page
        // that Select pushed over it goes.
        const auto stopsNow = [&](QQuickItem*& page) {
            QList<QQuickItem*> stops;
            page = visiblePage(session, pageName);
            if (page)
                for (QQuickItem* s : FocusNavigator::focusStops(page))
                    if (!inside(s, rail) && wholeInWindow(s, session.window())) stops << s;
            return stops;
        };
        Selected out;
        QQuickItem* page = nullptr;
        const qsizetype count = stopsNow(page).size();
        for (qsizetype i = 0; i < count; ++i) {
            const QList<QQuickItem*> stops = stopsNow(page);
            if (i >= stops.size()) break;
            QPointer<QQuickItem> stop(stops[i]);
            const QString name = nameOf(stop);
            stop->forceActiveFocus(Qt::TabFocusReason);
            session.settle();
            // A list may build its rows again meanwhile: the next turn takes the new ones.
            if (!stop || !isStop(stop)) continue;
            // The page's own back control leaves it, with nothing to come back to: the detail
            // tests press it.
            if (inside(stop, session.find(u"detailBack"_s))) continue;
            auto* activation = stop->findChild<TvSelectActivation*>(QString(), Qt::FindDirectChildrenOnly);
            // A stop that only reads (a header) has no action to run.
            if (activation && !activation->property("hasSelectAction").toBool()) continue;
            std::unique_ptr<QSignalSpy> spy;
            if (activation) spy = std::make_unique<QSignalSpy>(activation, &TvSelectActivation::activated);
            const QVariant editing = stop->property("editing");
            QPointer<QObject> toggle(toggleOf(stop));
            const QVariant toggled = toggle ? toggle->property(toggleName(toggle)) : QVariant();
            const bool focusedBefore = stopAround(focus(session)) == stop;
            ++out.pressed;
            session.key(Qt::Key_Return);
            // A page that Select opens may land a few turns later.
            for (int turn = 0; turn < 10; ++turn)
                session.settle();
            const bool moved = session.router().currentPath() != path || session.router().depth() != depth;
            const bool acted = spy ? !spy->isEmpty()
                                   : moved || stopAround(focus(session)) != stop ||
                                         (editing.isValid() && stop && stop->property("editing") != editing);
            if (acted)
                ++out.acted;
            else
                out.idle << name + (focusedBefore ? u""_s : u" (not focused)"_s) +
                                (spy ? u""_s : u" (no select action)"_s);
            // What Select opened in the page (a sheet, a menu) takes the focus off the page's
            // stops: Back closes it.
            if (!moved && stopAround(focus(session)) && !stops.contains(stopAround(focus(session)))) {
                session.key(Qt::Key_Escape);
                session.settle();
            }
            // Back until the page stands as it was, for a while; one Back every twenty turns, so
            // that the back gate takes each as a press of its own.
            int steady = 0;
            int sinceBack = 20;
            const bool back = ScreenSession::waitFor(
                [&] {
                    session.settle();
                    QQuickItem* now = visiblePage(session, pageName);
                    const bool here =
                        session.router().currentPath() == path && session.router().depth() == depth;
                    if (here && now && inside(focus(session), now) &&
                        (!stop || !stop->isVisible() || stop->property("editing") == editing))
                        return ++steady >= 10;
                    steady = 0;
                    if (reopen &&
                        (session.router().depth() < depth ||
                         (session.router().depth() == depth && session.router().currentPath() != path))) {
                        reopen();
                        return false;
                    }
                    // The page left (its own back button), or another tab: back to it on the rail.
                    if (session.router().depth() < depth ||
                        (session.router().depth() == depth && session.router().currentPath() != path &&
                         session.router().shellBranch() != branch)) {
                        if (selectOnRail(session, rail, railEntry))
                            ScreenSession::waitFor([&] { return session.router().currentPath() == path; });
                        if (QQuickItem* p = visiblePage(session, pageName)) enter(session, p);
                        return false;
                    }
                    if (++sinceBack >= 20) {
                        session.key(Qt::Key_Escape);
                        sinceBack = 0;
                    }
                    return false;
                },
                20000);
            if (!back) {
                out.broken << name + u" (now "_s + session.router().currentPath() + u", focus on "_s +
                                  (focus(session) ? nameOf(focus(session)) : u"nothing"_s) + u')';
                break;
            }
            // A switch is turned back by a second Select, so that what the walk changed does not
            // change the pages after it (the music tab takes a place on the rail). The page may
            // have been built again meanwhile: the switch is the stop at the same place.
            const auto switchNow = [&]() -> std::pair<QQuickItem*, QObject*> {
                const QList<QQuickItem*> again = stopsNow(page);
                QQuickItem* s = i < again.size() ? again[i] : nullptr;
                return {s, s ? toggleOf(s) : nullptr};
            };
            if (acted && !moved && toggled.isValid()) {
                auto [s, t] = switchNow();
                if (t && t->property(toggleName(t)) != toggled) {
                    s->forceActiveFocus(Qt::TabFocusReason);
                    session.settle();
                    session.key(Qt::Key_Return);
                    const bool turned = ScreenSession::waitFor(
                        [&] {
                            session.settle();
                            auto [s2, t2] = switchNow();
                            return t2 && t2->property(toggleName(t2)) == toggled;
                        },
                        5000);
                    if (!turned) out.idle << name + u" (a second Select does not turn it back)"_s;
                }
            }
        }
        return out;
    }

    // The switch a stop turns: the stop or an item around it with a bool `checked` or `value`.
    static const char* toggleName(QObject* o) {
        for (const char* name : {"checked", "value"}) {
            const int i = o->metaObject()->indexOfProperty(name);
            if (i >= 0 && o->metaObject()->property(i).typeId() == QMetaType::Bool) return name;
        }
        return nullptr;
    }
    static QObject* toggleOf(QQuickItem* stop) {
        QQuickItem* at = stop;
        for (int up = 0; at && up < 3; ++up, at = at->parentItem())
            if (toggleName(at)) return at;
        return nullptr;
    }

    // The first focus lies in the item of that name and is its top-left stop.
    // A page that fills after it opens (a category grid) hands its first focus over once the
    // content is there; the check waits for that hand-over, then takes the focus it landed on.
    static void expectFirstFocusIn(ScreenSession& session, QPointer<QQuickItem>& first, const QString& name) {
        QQuickItem* holder = nullptr;
        ScreenSession::waitFor([&] {
            holder = nullptr;
            for (QQuickItem* h : session.findAll(name))
                if (h->isVisible()) holder = h;
            return holder && focus(session) && inside(focus(session), holder);
        });
        ASSERT_NE(holder, nullptr) << name.toStdString();
        session.settle();
        first = stopAround(focus(session));
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(inside(first, holder))
            << "first focus on " << nameOf(first).toStdString() << ", not in " << name.toStdString();
        const QRectF at = FocusNavigator::sceneRect(first);
        for (QQuickItem* s : FocusNavigator::focusStops(holder)) {
            const QRectF r = FocusNavigator::sceneRect(s);
            EXPECT_FALSE(r.top() < at.top() - 1 || (r.top() < at.top() + 1 && r.left() < at.left() - 1))
                << nameOf(s).toStdString() << " comes before the first focus " << nameOf(first).toStdString();
        }
    }

    void TearDown() override {
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    LinkCatcher links;
    test::FakeXtreamServer xtream;
    std::unique_ptr<test::NginxServer> nginx;
};

} // namespace

TEST_F(TvRemoteWalk, EveryRailPageIsReachedAndWalkedWithKeysAlone) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addLibrary(session);
    session.router().go(u"/home"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"tvRail"_s) != nullptr; }));
    QQuickItem* rail = session.find(u"tvRail"_s);

    struct Stop {
        QString entry;
        QString path;
        QString page;
        // Where the first focus must land once the page has built; empty where any stop will do.
        QString firstIn = QString();
    };
    const QList<Stop> stops{
        {u"tvRailItem1"_s, u"/tv"_s, u"TvScreen"_s},
        {u"tvRailItem2"_s, u"/catalog"_s, u"CatalogScreen"_s},
        {u"tvRailItem3"_s, u"/library"_s, u"LibraryScreen"_s},
        {u"tvRailMyList"_s, u"/mylist"_s, u"MyListScreen"_s},
        {u"tvRailItem4"_s, u"/settings"_s, u"SettingsScreen"_s},
        {u"tvRailSearch"_s, u"/search"_s, u"SearchScreen"_s},
        {u"tvRailSources"_s, u"/sources"_s, u"SourcesScreen"_s, u"sourcesHeader"_s},
        {u"tvRailItem0"_s, u"/home"_s, u"HomeScreen"_s},
    };
    QStringList table;
    QStringList selects;
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.path.toStdString());
        const int depthBefore = session.router().depth();
        ASSERT_TRUE(selectOnRail(session, rail, stop.entry)) << "rail entry " << stop.entry.toStdString();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == stop.path; }))
            << session.router().currentPath().toStdString();
        QQuickItem* page = nullptr;
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            for (QQuickItem* p : session.findAll(stop.page))
                if (p->isVisible()) page = p;
            return page != nullptr;
        }));
        // The rail hands over to the page: Right enters it, unless the page took the focus itself.
        session.settle();
        if (inside(focus(session), rail)) session.key(Qt::Key_Right);
        session.settle();
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return focus(session) && inside(focus(session), page); }, 10000))
            << "first focus on " << (focus(session) ? nameOf(focus(session)).toStdString() : "nothing");
        settleTargets(session, page);
        if (HasFatalFailure()) return;
        QPointer<QQuickItem> first(stopAround(focus(session)));
        if (!stop.firstIn.isEmpty()) expectFirstFocusIn(session, first, stop.firstIn);
        session.screenshot(u"tv-walk-"_s + stop.page);
        const Walked walked = walk(session, page, rail);
        // Back at the first focus (a place the keys reached), so that Left finds the rail.
        if (first && first->isVisible()) first->forceActiveFocus(Qt::TabFocusReason);
        table << QStringLiteral("%1 %2/%3").arg(stop.path).arg(walked.reached).arg(walked.actionable);
        EXPECT_TRUE(walked.unreached.isEmpty())
            << stop.path.toStdString() << " unreached: " << walked.unreached.join(u"; "_s).toStdString();
        EXPECT_GT(walked.actionable, 0);
        // Select on every stop the arrows reached acts, and Back brings the page back.
        const Selected selected = selectEach(session, stop.page, rail, stop.entry);
        // What the selects started playing stops, so that no docked player covers the next page.
        test::runTask(session.state()->playback()->stop());
        selects << QStringLiteral("%1 %2/%3").arg(stop.path).arg(selected.acted).arg(selected.pressed);
        EXPECT_TRUE(selected.idle.isEmpty())
            << stop.path.toStdString()
            << " select did nothing: " << selected.idle.join(u"; "_s).toStdString();
        ASSERT_TRUE(selected.broken.isEmpty())
            << stop.path.toStdString()
            << " not back after select: " << selected.broken.join(u"; "_s).toStdString();
        if (first && first->isVisible()) first->forceActiveFocus(Qt::TabFocusReason);
        session.settle();
        // A page pushed over the shell: Back returns one page and the program stays.
        if (session.router().depth() > depthBefore) {
            session.key(Qt::Key_Escape);
            ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().depth() == depthBefore; }));
            EXPECT_TRUE(session.window()->isVisible());
        }
    }
    std::printf("remote walk (reached/actionable): %s\n", qPrintable(table.join(u", "_s)));
    std::printf("remote walk (select acted/pressed): %s\n", qPrintable(selects.join(u", "_s)));
}

// Back on a page pushed over the shell closes its open sheet first and keeps the page; the next
// Back goes one page back to the shell; a further Back there leaves the program running. A
// select whose press opened a page activates nothing on it, however long it is held.
// A page whose stops are none of them a usable entry (here one block as large as the page) is
// still entered by Right from the rail, at its first stop; the focus never stays on the rail.
TEST_F(TvRemoteWalk, RightFromTheRailEntersAPageWithoutAUsableEntry) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    session.router().go(u"/library"_s);
    QQuickItem* page = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return (page = visiblePage(session, u"LibraryScreen"_s)); }));
    session.settle();
    QQuickItem* entry = session.find(u"tvRailItem3"_s);
    ASSERT_NE(entry, nullptr);

    // First the page as built: Right lands on one of its own stops.
    entry->forceActiveFocus(Qt::TabFocusReason);
    session.settle();
    session.key(Qt::Key_Right);
    session.settle();
    QQuickItem* landed = stopAround(focus(session));
    ASSERT_NE(landed, nullptr);
    EXPECT_TRUE(inside(landed, page));

    // Then its stops give way to one page-sized block, which no entry rule accepts.
    for (QQuickItem* child : page->childItems())
        child->setVisible(false);
    QQmlComponent component(qmlEngine(page));
    component.setData("import QtQuick\nimport Zelv.Ui\nTvFocusable { anchors.fill: parent }", QUrl());
    std::unique_ptr<QObject> made(component.create(qmlContext(page)));
    auto* block = qobject_cast<QQuickItem*>(made.get());
    ASSERT_NE(block, nullptr) << component.errorString().toStdString();
    block->setParentItem(page);
    session.settle();
    auto* content = session.find(u"tvRail"_s)->property("contentScope").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    const QRectF area = FocusNavigator::sceneRect(content);
    const TvContentNode node{.rect = FocusNavigator::sceneRect(block)};
    ASSERT_FALSE(TvShellRules::usable(node, area)) << "the block is as large as the page";
    entry->forceActiveFocus(Qt::TabFocusReason);
    session.settle();
    session.key(Qt::Key_Right);
    session.settle();
    EXPECT_EQ(stopAround(focus(session)), block) << "the page is entered at its only stop";
    block->setParentItem(nullptr);
}

TEST_F(TvRemoteWalk, BackClosesTheSheetFirstThenOnePage) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addLibrary(session);
    session.router().go(u"/home"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"tvRail"_s) != nullptr; }));
    QQuickItem* rail = session.find(u"tvRail"_s);
    const int shellDepth = session.router().depth();

    // Select on the rail's Sources entry, held: the key-down opens the page, the repeats that
    // reach the page's first focus press nothing there.
    QQuickItem* entry = session.find(u"tvRailSources"_s);
    ASSERT_TRUE(entry && toRail(session, rail));
    for (int i = 0; i < 12 && !inside(focus(session), entry); ++i) {
        session.key(Qt::Key_Down);
        session.settle();
    }
    ASSERT_TRUE(inside(focus(session), entry));
    QTest::keyPress(session.window(), Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/sources"_s; }));
    QQuickItem* page = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        page = session.find(u"SourcesScreen"_s);
        return page && focus(session) && inside(focus(session), page);
    }));
    for (int i = 0; i < 5; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(session.window(), &repeat);
    }
    QTest::keyRelease(session.window(), Qt::Key_Return);
    session.settle();
    EXPECT_EQ(session.router().currentPath(), u"/sources"_s);
    QQuickItem* sheet = session.find(u"addSourceSheet"_s);
    EXPECT_TRUE(!sheet || !sheet->isVisible()) << "the held select pressed something on the new page";

    // The add button by keys, then Select asks how the source comes in, and entering it here
    // opens the sheet.
    QQuickItem* add = session.find(u"sourcesTvAdd"_s);
    ASSERT_NE(add, nullptr);
    for (int i = 0; i < 12 && !inside(focus(session), add); ++i) {
        session.key(Qt::Key_Down);
        session.settle();
        if (!inside(focus(session), add)) session.key(Qt::Key_Right);
        session.settle();
    }
    ASSERT_TRUE(inside(focus(session), add)) << nameOf(focus(session)).toStdString();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* manual = session.find(u"sourcesAddManual"_s);
        return manual && manual->isVisible() && inside(focus(session), manual);
    }));
    session.settle();
    session.screenshot(u"tv-sources-add-choice"_s);
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        sheet = session.find(u"addSourceSheet"_s);
        return sheet && sheet->isVisible();
    }));
    session.settle();
    session.screenshot(u"tv-back-sheet-open"_s);
    // Back closes the sheet and keeps the page.
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        sheet = session.find(u"addSourceSheet"_s);
        return !sheet || !sheet->isVisible();
    }));
    session.settle();
    EXPECT_EQ(session.router().currentPath(), u"/sources"_s);
    // Back goes one page back.
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().depth() == shellDepth; }));
    EXPECT_EQ(session.router().currentPath(), u"/home"_s);
    // Back on the shell's root page leaves the program as it was.
    session.key(Qt::Key_Escape);
    session.settle();
    EXPECT_TRUE(session.window()->isVisible());
    EXPECT_EQ(session.router().currentPath(), u"/home"_s);
}

// Deeper pages with keys: the live tab's Categories and Guide, a film's page and a series' page
// opened with Select on a catalogue tile; each walked like the rail's pages, Back returning.
TEST_F(TvRemoteWalk, TheLiveTabsAndTheTitlePagesWithKeysAlone) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addLibrary(session);
    session.router().go(u"/home"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"tvRail"_s) != nullptr; }));
    QQuickItem* rail = session.find(u"tvRail"_s);
    QStringList table;
    QStringList selects;

    auto settleTargets = [&](QQuickItem* page) { TvRemoteWalk::settleTargets(session, page); };
    auto walkHere = [&](QQuickItem* page, const QString& name) {
        settleTargets(page);
        session.screenshot(u"tv-walk-"_s + name);
        const Walked walked = walk(session, page, rail);
        table << QStringLiteral("%1 %2/%3").arg(name).arg(walked.reached).arg(walked.actionable);
        EXPECT_TRUE(walked.unreached.isEmpty())
            << name.toStdString() << " unreached: " << walked.unreached.join(u"; "_s).toStdString();
        EXPECT_GT(walked.actionable, 0) << name.toStdString();
    };
    auto visiblePage = [&](const QString& name) -> QQuickItem* {
        for (QQuickItem* p : session.findAll(name))
            if (p->isVisible()) return p;
        return nullptr;
    };

    // The live tab's Categories and Guide: Select on each tab's stop (the walk of the rail's pages
    // shows the arrows reach them), once the rail has let the focus go to the page.
    ASSERT_TRUE(selectOnRail(session, rail, u"tvRailItem1"_s));
    QQuickItem* live = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return (live = visiblePage(u"TvScreen"_s)) != nullptr; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        if (!inside(focus(session), live)) session.key(Qt::Key_Right);
        session.settle();
        return inside(focus(session), live);
    }));
    for (int tab : {0, 2}) {
        QQuickItem* tabStop = session.find(u"tvTabFocus"_s + QString::number(tab));
        ASSERT_NE(tabStop, nullptr);
        tabStop->forceActiveFocus(Qt::TabFocusReason);
        session.key(Qt::Key_Return);
        session.settle();
        if (!inside(focus(session), live)) tabStop->forceActiveFocus(Qt::TabFocusReason);
        walkHere(live, tab == 0 ? u"TvScreen-categories"_s : u"TvScreen-guide"_s);
    }
    // Select on every stop of the guide acts, and Back brings the guide back.
    {
        const Selected selected = selectEach(session, u"TvScreen"_s, rail, u"tvRailItem1"_s);
        test::runTask(session.state()->playback()->stop());
        selects << QStringLiteral("TvScreen-guide %1/%2").arg(selected.acted).arg(selected.pressed);
        EXPECT_TRUE(selected.idle.isEmpty())
            << "select did nothing: " << selected.idle.join(u"; "_s).toStdString();
        ASSERT_TRUE(selected.broken.isEmpty())
            << "not back after select: " << selected.broken.join(u"; "_s).toStdString();
    }

    // A film's page, then a series' page, from the catalogue's posters.
    for (int segment : {0, 1}) {
        ASSERT_TRUE(selectOnRail(session, rail, u"tvRailItem2"_s));
        QQuickItem* catalog = nullptr;
        ASSERT_TRUE(
            ScreenSession::waitFor([&] { return (catalog = visiblePage(u"CatalogScreen"_s)) != nullptr; }));
        // Right enters the page once the rail lets the focus go.
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            if (!inside(focus(session), catalog)) session.key(Qt::Key_Right);
            session.settle();
            return inside(focus(session), catalog);
        }));
        QQuickItem* segments = session.find(u"catalogTvSegments"_s);
        ASSERT_NE(segments, nullptr);
        QList<QQuickItem*> segmentStops;
        for (QQuickItem* s : session.findAll(u"tvSegment"_s))
            if (inside(s, segments)) segmentStops << s;
        ASSERT_EQ(segmentStops.size(), 2);
        std::sort(segmentStops.begin(), segmentStops.end(),
                  [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
        segmentStops[segment]->forceActiveFocus(Qt::TabFocusReason);
        session.key(Qt::Key_Return);
        // The shelves' tiles of that segment.
        const auto tileOf = [&](QQuickItem* item) -> QQuickItem* {
            for (QQuickItem* p = item; p; p = p->parentItem())
                if (p->objectName() == u"mediaTileFocus"_s && inside(p, catalog)) return p;
            return nullptr;
        };
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            session.settle();
            for (QQuickItem* t : session.findAll(u"mediaTileFocus"_s))
                if (t->isVisible() && inside(t, catalog)) return true;
            return false;
        }));
        // Down from the segments reaches the tiles; Select on one opens its page.
        segmentStops[segment]->forceActiveFocus(Qt::TabFocusReason);
        QQuickItem* poster = nullptr;
        for (int i = 0; i < 6 && !poster; ++i) {
            session.key(Qt::Key_Down);
            session.settle();
            poster = tileOf(focus(session));
        }
        ASSERT_NE(poster, nullptr) << nameOf(focus(session)).toStdString();
        ASSERT_TRUE(inside(focus(session), poster)) << nameOf(focus(session)).toStdString();
        const int depth = session.router().depth();
        session.key(Qt::Key_Return);
        const QString path = segment == 0 ? u"/title"_s : u"/series"_s;
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == path; }))
            << session.router().currentPath().toStdString();
        const QString name = segment == 0 ? u"TitleDetailScreen"_s : u"SeriesDetailScreen"_s;
        QQuickItem* page = nullptr;
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            page = visiblePage(name);
            return page && focus(session) && inside(focus(session), page);
        }));
        walkHere(page, name);
        // Select on every stop of the title's page acts, and Back brings the page back.
        const Selected selected = selectEach(session, name, rail, u"tvRailItem2"_s);
        test::runTask(session.state()->playback()->stop());
        selects << QStringLiteral("%1 %2/%3").arg(name).arg(selected.acted).arg(selected.pressed);
        EXPECT_TRUE(selected.idle.isEmpty())
            << "select did nothing: " << selected.idle.join(u"; "_s).toStdString();
        ASSERT_TRUE(selected.broken.isEmpty())
            << "not back after select: " << selected.broken.join(u"; "_s).toStdString();
        session.key(Qt::Key_Escape);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().depth() == depth; }));
    }
    std::printf("remote walk (reached/actionable): %s\n", qPrintable(table.join(u", "_s)));
    std::printf("remote walk (select acted/pressed): %s\n", qPrintable(selects.join(u", "_s)));
}

// The pages opened from other pages: each settings page from the hub, the pages the general and
// playback settings lead to, and a catalogue shelf's whole category. Each is reached from its
// rail page with keys only (the arrows bring the focus to the opener, Select opens it), walked
// like the rail's pages, and Back returns to the rail page one page at a time.
TEST_F(TvRemoteWalk, PagesOpenedFromOtherPagesWithKeysAlone) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addLibrary(session);
    session.router().go(u"/home"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"tvRail"_s) != nullptr; }));
    QQuickItem* rail = session.find(u"tvRail"_s);
    QStringList table;

    auto visiblePage = [&](const QString& name) -> QQuickItem* {
        QQuickItem* found = nullptr;
        for (QQuickItem* p : session.findAll(name))
            if (p->isVisible()) found = p;
        return found;
    };
    auto settleTargets = [&](QQuickItem* page) { TvRemoteWalk::settleTargets(session, page); };
    // The page's focus from where the walk starts: the one it takes, else Right from the rail.
    auto enter = [&](QQuickItem* page) {
        return ScreenSession::waitFor([&] {
            if (!inside(focus(session), page)) session.key(Qt::Key_Right);
            session.settle();
            return inside(focus(session), page);
        });
    };
    // The topmost visible opener of that name on the page, brought into focus by the arrows
    // from the page's first focus, then Select.
    auto open = [&](QQuickItem* page, const QString& opener) -> bool {
        settleTargets(page);
        QQuickItem* item = nullptr;
        for (QQuickItem* o : session.findAll(opener))
            if (o->isVisible() && inside(o, page) &&
                (!item || o->mapToScene(QPointF()).y() < item->mapToScene(QPointF()).y()))
                item = o;
        QQuickItem* stop = item ? stopAround(item) : nullptr;
        // An opener loaded into a holder is the stop inside it.
        std::function<QQuickItem*(QQuickItem*)> stopIn = [&](QQuickItem* i) -> QQuickItem* {
            for (QQuickItem* c : i->childItems()) {
                if (isStop(c)) return c;
                if (QQuickItem* d = stopIn(c)) return d;
            }
            return nullptr;
        };
        if (item && !stop) stop = stopIn(item);
        if (!stop) {
            ADD_FAILURE() << "no focus stop for " << opener.toStdString();
            return false;
        }
        QQuickItem* first = stopAround(focus(session));
        if (first != stop && !walk(session, page, rail, stop).found) {
            ADD_FAILURE() << "the arrows never reach " << opener.toStdString();
            return false;
        }
        session.key(Qt::Key_Return);
        return true;
    };

    // A settings page is its frame and its tab together.
    auto scopeOf = [&](const QString& name) -> QQuickItem* {
        QQuickItem* p = visiblePage(name);
        for (QQuickItem* a = p; a; a = a->parentItem())
            if (a->objectName() == u"SettingsSubpage"_s) return a;
        return p;
    };
    struct Hop {
        QString opener;
        QString path;
        QString page;
    };
    const Hop general{u"settingsDestination_general"_s, u"/settings/general"_s, u"SettingsGeneralTab"_s};
    const Hop playback{u"settingsDestination_playback"_s, u"/settings/playback"_s, u"SettingsPlaybackTab"_s};
    auto setting = [](const QString& key, const QString& tab) {
        return QList<Hop>{{u"settingsDestination_"_s + key, u"/settings/"_s + key, tab}};
    };
    auto fromGeneral = [&](const QString& opener, const QString& path, const QString& page) {
        return QList<Hop>{general, {opener, path, page}};
    };
    struct Step {
        QList<Hop> hops;
        QString railEntry = u"tvRailItem4"_s;
        QString origin = u"SettingsScreen"_s;
        // Where the first focus must land, once the page has built: the top-left stop inside
        // the item of that name; empty where the page's first stop is fine.
        QString firstIn = QString();
        // After the walk, Select on the first visible stop of this name shows the item named
        // next, with the focus in it, and Back closes it again.
        QString selectStop = QString();
        QString selectShows = QString();
    };
    const QList<Step> steps{
        {{general}},
        {setting(u"appearance"_s, u"SettingsAppearanceTab"_s)},
        {{playback}},
        {setting(u"parental"_s, u"SettingsParentalTab"_s)},
        {setting(u"profiles"_s, u"SettingsProfilesTab"_s), u"tvRailItem4"_s, u"SettingsScreen"_s, QString(),
         u"profileMenuFocus"_s, u"profileMenu"_s},
        {setting(u"network"_s, u"SettingsNetworkTab"_s)},
        {setting(u"diagnostics"_s, u"SettingsDiagnosticsTab"_s)},
        {setting(u"integrations"_s, u"SettingsIntegrationsTab"_s)},
        {setting(u"sports"_s, u"SportsSettingsTab"_s)},
        {{{u"libraryMusicRow"_s, u"/music"_s, u"MusicScreen"_s}}, u"tvRailItem3"_s, u"LibraryScreen"_s},
        {{{u"tvHeaderSports"_s, u"/sports"_s, u"SportsScreen"_s}}, u"tvRailItem1"_s, u"TvScreen"_s},
        {fromGeneral(u"historyRow"_s, u"/history"_s, u"HistoryScreen"_s)},
        {fromGeneral(u"libraryNav_downloads"_s, u"/downloads"_s, u"DownloadsScreen"_s)},
        {fromGeneral(u"libraryNav_genres"_s, u"/genres"_s, u"GenreBrowseScreen"_s)},
        {fromGeneral(u"libraryNav_collections"_s, u"/collections"_s, u"CollectionsScreen"_s)},
        {fromGeneral(u"libraryNav_playlists"_s, u"/playlists"_s, u"PlaylistsScreen"_s)},
        {{playback, {u"captionStyleRow"_s, u"/captions"_s, u"CaptionStyleScreen"_s}}},
        {{{u"action"_s, u"/catalog/category"_s, u"CatalogCategoryScreen"_s}},
         u"tvRailItem2"_s,
         u"CatalogScreen"_s,
         u"categoryGrid"_s},
    };

    // A rail entry goes back to where its tab was left (a page a Select opened in it): Back
    // returns to the tab's own page.
    auto toOrigin = [&](const QString& origin) {
        for (int back = 0; back < 3; ++back) {
            if (ScreenSession::waitFor([&] { return visiblePage(origin) != nullptr; }, 3000)) return true;
            session.key(Qt::Key_Escape);
        }
        return ScreenSession::waitFor([&] { return visiblePage(origin) != nullptr; });
    };
    // From the rail entry through the step's openers to its page, the focus in it; the page, or
    // null with a failure added.
    auto arrive = [&](const Step& step) -> QQuickItem* {
        if (!visiblePage(step.origin) || session.router().depth() > 1) {
            if (!selectOnRail(session, rail, step.railEntry) || !toOrigin(step.origin)) {
                ADD_FAILURE() << "rail entry " << step.railEntry.toStdString() << " at "
                              << session.router().currentPath().toStdString();
                return nullptr;
            }
        }
        QQuickItem* here = visiblePage(step.origin);
        if (!here || !enter(here)) {
            ADD_FAILURE() << "focus on "
                          << (focus(session) ? nameOf(focus(session)).toStdString() : "nothing");
            return nullptr;
        }
        for (const Hop& hop : step.hops) {
            if (!open(here, hop.opener)) return nullptr;
            if (!ScreenSession::waitFor([&] { return session.router().currentPath() == hop.path; })) {
                ADD_FAILURE() << hop.opener.toStdString() << " led to "
                              << session.router().currentPath().toStdString();
                return nullptr;
            }
            if (!ScreenSession::waitFor(
                    [&] {
                        here = scopeOf(hop.page);
                        return here && focus(session) && inside(focus(session), here);
                    },
                    10000)) {
                ADD_FAILURE() << hop.page.toStdString() << ": first focus on "
                              << (focus(session) ? nameOf(focus(session)).toStdString() : "nothing");
                return nullptr;
            }
        }
        return here;
    };

    QString originPath;
    QStringList selects;
    // The Selects change the settings they walk (the cover shape, the music tab): each page
    // after starts from the profile's own.
    const DisplaySettings display = session.library()->displaySettings();
    for (const Step& step : steps) {
        test::runTask(session.library()->saveDisplaySettings(display));
        const Hop& last = step.hops.back();
        SCOPED_TRACE(last.path.toStdString());
        if (!visiblePage(step.origin) || session.router().depth() > 1) {
            ASSERT_TRUE(selectOnRail(session, rail, step.railEntry))
                << "at " << session.router().currentPath().toStdString() << ", focus on "
                << (focus(session) ? nameOf(focus(session)).toStdString() : "nothing") << " editing " << [&] {
                       for (QQuickItem* a = focus(session); a; a = a->parentItem())
                           if (a->property("editing").isValid()) return a->property("editing").toBool();
                       return false;
                   }();
            ASSERT_TRUE(toOrigin(step.origin))
                << step.origin.toStdString() << " not shown; at "
                << session.router().currentPath().toStdString() << " rail " << [&] {
                       QStringList names;
                       for (int i = 0; i < 7; ++i)
                           if (QQuickItem* e = session.find(u"tvRailItem"_s + QString::number(i)))
                               names << e->property("text").toString();
                       return names.join(u',').toStdString();
                   }();
        }
        originPath = session.router().currentPath();
        const int hubDepth = session.router().depth();
        QQuickItem* here = arrive(step);
        ASSERT_NE(here, nullptr);
        settleTargets(here);
        QPointer<QQuickItem> first(stopAround(focus(session)));
        if (!step.firstIn.isEmpty()) expectFirstFocusIn(session, first, step.firstIn);
        session.screenshot(u"tv-walk-"_s + last.page);
        const Walked walked = walk(session, here, rail);
        if (first && first->isVisible()) first->forceActiveFocus(Qt::TabFocusReason);
        table << QStringLiteral("%1 %2/%3").arg(last.path).arg(walked.reached).arg(walked.actionable);
        EXPECT_TRUE(walked.unreached.isEmpty())
            << last.path.toStdString() << " unreached: " << walked.unreached.join(u"; "_s).toStdString();
        EXPECT_GT(walked.actionable, 0);
        if (!step.selectStop.isEmpty()) {
            QQuickItem* stop = visiblePage(step.selectStop);
            ASSERT_NE(stop, nullptr) << step.selectStop.toStdString();
            ASSERT_TRUE(stopAround(focus(session)) == stop || walk(session, here, rail, stop).found)
                << "the arrows never reach " << step.selectStop.toStdString();
            session.key(Qt::Key_Return);
            ASSERT_TRUE(ScreenSession::waitFor([&] {
                QQuickItem* shown = visiblePage(step.selectShows);
                return shown && inside(focus(session), shown);
            })) << step.selectShows.toStdString()
                << " with the focus in it";
            session.screenshot(u"tv-select-"_s + step.selectShows);
            session.key(Qt::Key_Escape);
            ASSERT_TRUE(ScreenSession::waitFor([&] { return visiblePage(step.selectShows) == nullptr; }));
            session.settle();
            EXPECT_EQ(session.router().currentPath(), last.path);
            if (first && first->isVisible()) first->forceActiveFocus(Qt::TabFocusReason);
        }
        // Select on every stop the arrows reached acts, and Back brings the page back.
        const QString pageName = scopeOf(last.page) ? scopeOf(last.page)->objectName() : last.page;
        const Selected selected =
            selectEach(session, pageName, rail, step.railEntry, [&] { return arrive(step) != nullptr; });
        test::runTask(session.state()->playback()->stop());
        selects << QStringLiteral("%1 %2/%3").arg(last.path).arg(selected.acted).arg(selected.pressed);
        EXPECT_TRUE(selected.idle.isEmpty())
            << last.path.toStdString()
            << " select did nothing: " << selected.idle.join(u"; "_s).toStdString();
        ASSERT_TRUE(selected.broken.isEmpty())
            << last.path.toStdString()
            << " not back after select: " << selected.broken.join(u"; "_s).toStdString();
        session.settle();
        if (session.router().currentPath() != last.path) ASSERT_NE(arrive(step), nullptr);
        // Back, one page at a time, to the rail page (a settings page stands in the shell's
        // branch, the others over it). A tab another tab's page went to (Library's Music) is a
        // branch of its own, with nothing under it: the rail takes the user back.
        if (last.path == u"/music"_s) {
            session.key(Qt::Key_Escape);
            session.settle();
            EXPECT_EQ(session.router().currentPath(), last.path);
            ASSERT_TRUE(selectOnRail(session, rail, step.railEntry));
            ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == originPath; }))
                << "the rail's " << step.railEntry.toStdString() << " led to "
                << session.router().currentPath().toStdString();
        }
        for (qsizetype back = last.path == u"/music"_s ? 0 : step.hops.size(); back > 0; --back) {
            const QString from = session.router().currentPath();
            session.key(Qt::Key_Escape);
            ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() != from; }))
                << "Back from " << from.toStdString();
        }
        EXPECT_EQ(session.router().depth(), hubDepth);
        EXPECT_EQ(session.router().currentPath(), originPath);
        EXPECT_TRUE(session.window()->isVisible());
        // The page Back returns to gives the focus back to the opener it left by.
        if (step.origin == u"SettingsScreen"_s) {
            const QString opener = step.hops.front().opener;
            EXPECT_TRUE(ScreenSession::waitFor([&] {
                QQuickItem* at = focus(session);
                for (; at; at = at->parentItem())
                    if (at->objectName() == opener) return true;
                return false;
            })) << "Back to the hub puts the focus on "
                << (focus(session) ? nameOf(focus(session)).toStdString() : "nothing") << ", not on "
                << opener.toStdString();
        }
    }
    std::printf("remote walk (reached/actionable): %s\n", qPrintable(table.join(u", "_s)));
    std::printf("remote walk (select acted/pressed): %s\n", qPrintable(selects.join(u", "_s)));
}

// The general settings' app row with keys: three Selects open the buffering card, the focus
// enters on its close control and stays on the card, Select there closes it and the focus goes
// back to the row; opened again, Back closes it and keeps the page.
TEST_F(TvRemoteWalk, TheAboutCardOpensAndClosesWithKeysAlone) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
    session.router().go(u"/home"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"tvRail"_s) != nullptr; }));
    QQuickItem* rail = session.find(u"tvRail"_s);
    auto visible = [&](const QString& name) -> QQuickItem* {
        QQuickItem* found = nullptr;
        for (QQuickItem* p : session.findAll(name))
            if (p->isVisible()) found = p;
        return found;
    };
    std::function<QQuickItem*(QQuickItem*)> stopIn = [&](QQuickItem* i) -> QQuickItem* {
        if (isStop(i)) return i;
        for (QQuickItem* c : i->childItems())
            if (QQuickItem* d = stopIn(c)) return d;
        return nullptr;
    };
    // The arrows from the page's focus bring the focus to the stop.
    auto reach = [&](QQuickItem* page, QQuickItem* stop) {
        return stop && (stopAround(focus(session)) == stop || walk(session, page, rail, stop).found);
    };

    ASSERT_TRUE(selectOnRail(session, rail, u"tvRailItem4"_s));
    QQuickItem* hub = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        hub = visible(u"SettingsScreen"_s);
        if (hub && !inside(focus(session), hub)) session.key(Qt::Key_Right);
        session.settle();
        return hub && inside(focus(session), hub);
    }));
    QQuickItem* general = visible(u"settingsDestination_general"_s);
    ASSERT_NE(general, nullptr);
    ASSERT_TRUE(reach(hub, stopIn(general)));
    session.key(Qt::Key_Return);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return session.router().currentPath() == u"/settings/general"_s; }));
    QQuickItem* page = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        page = visible(u"SettingsGeneralTab"_s);
        return page && focus(session) && inside(focus(session), page);
    }));
    QQuickItem* row = visible(u"bufferingTileFocus"_s);
    ASSERT_NE(row, nullptr);

    for (const bool byBack : {false, true}) {
        SCOPED_TRACE(byBack ? "closed by Back" : "closed by its control");
        ASSERT_TRUE(reach(page, row)) << nameOf(focus(session)).toStdString();
        for (int i = 0; i < 3; ++i) {
            session.key(Qt::Key_Return);
            session.settle();
        }
        QQuickItem* card = nullptr;
        ASSERT_TRUE(ScreenSession::waitFor([&] { return (card = visible(u"bufferingCard"_s)) != nullptr; }));
        QQuickItem* close = visible(u"bufferingCloseFocus"_s);
        ASSERT_NE(close, nullptr);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return stopAround(focus(session)) == close; }))
            << (focus(session) ? nameOf(focus(session)).toStdString() : "nothing");
        if (!byBack) {
            session.screenshot(u"tv-about-card"_s);
            // Every pointer target of the card is the close control's, and the arrows keep the
            // focus on the card.
            const Walked walked = walk(session, card, rail);
            EXPECT_TRUE(walked.unreached.isEmpty()) << walked.unreached.join(u"; "_s).toStdString();
            EXPECT_GT(walked.actionable, 0);
            for (Qt::Key key : {Qt::Key_Up, Qt::Key_Left, Qt::Key_Down, Qt::Key_Right}) {
                close->forceActiveFocus(Qt::TabFocusReason);
                session.key(key);
                session.settle();
                EXPECT_TRUE(inside(focus(session), card)) << "an arrow left the open card";
            }
            close->forceActiveFocus(Qt::TabFocusReason);
            session.key(Qt::Key_Return);
        } else {
            session.key(Qt::Key_Escape);
        }
        ASSERT_TRUE(ScreenSession::waitFor([&] { return visible(u"bufferingCard"_s) == nullptr; }));
        session.settle();
        EXPECT_EQ(stopAround(focus(session)), row)
            << (focus(session) ? nameOf(focus(session)).toStdString() : "nothing");
        EXPECT_EQ(session.router().currentPath(), u"/settings/general"_s);
    }
}

// The first-run page with keys alone: the focus starts on entering a source, the arrows reach
// every control of the page, and Select on each does its action (a fresh first run for each
// that leaves the page).
TEST_F(TvRemoteWalk, TheWelcomePageWithKeysAlone) {
    struct Case {
        QString stop;
        QString opens;   // an item that Select shows, closed again by Back; else
        QString leadsTo; // the route it goes to
        qsizetype sourcesAfter;
    };
    const QList<Case> cases{
        {u"welcomeEnterOnTv"_s, u"addSourceSheet"_s, QString(), 0},
        {u"welcomeTvTryDemo"_s, QString(), u"/home"_s, 1},
        {u"welcomeTvSkip"_s, QString(), u"/home"_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop.toStdString());
        ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}, .onboarded = false});
        ASSERT_TRUE(session.start()) << session.failure().toStdString();
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/welcome"_s; }));
        QQuickItem* page = nullptr;
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            page = session.find(u"WelcomeScreen"_s);
            return page && inside(focus(session), page);
        }));
        QQuickItem* entry = session.find(u"welcomeEnterOnTv"_s);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return stopAround(focus(session)) == entry; }));
        if (c.stop == cases.first().stop) {
            session.screenshot(u"tv-walk-WelcomeScreen"_s);
            const Walked walked = walk(session, page, nullptr);
            std::printf("remote walk (reached/actionable): /welcome %d/%d\n", walked.reached,
                        walked.actionable);
            EXPECT_TRUE(walked.unreached.isEmpty()) << walked.unreached.join(u"; "_s).toStdString();
            EXPECT_GT(walked.actionable, 0);
            entry->forceActiveFocus(Qt::TabFocusReason);
            session.settle();
        }
        QQuickItem* stop = session.find(c.stop);
        ASSERT_NE(stop, nullptr);
        ASSERT_TRUE(stopAround(focus(session)) == stop || walk(session, page, nullptr, stop).found);
        session.key(Qt::Key_Return);
        if (!c.opens.isEmpty()) {
            ASSERT_TRUE(ScreenSession::waitFor([&] {
                QQuickItem* shown = session.find(c.opens);
                return shown && shown->isVisible() && inside(focus(session), shown);
            }));
            session.key(Qt::Key_Escape);
            ASSERT_TRUE(ScreenSession::waitFor([&] {
                QQuickItem* shown = session.find(c.opens);
                return !shown || !shown->isVisible();
            }));
            session.settle();
            EXPECT_EQ(session.router().currentPath(), u"/welcome"_s);
            EXPECT_TRUE(inside(focus(session), page));
        } else {
            ASSERT_TRUE(
                ScreenSession::waitFor([&] { return session.router().currentPath() == c.leadsTo; }, 60000))
                << session.router().currentPath().toStdString();
        }
        EXPECT_EQ(session.library()->sources().sources().size(), c.sourcesAfter);
    }
}

// The add-source sheet with keys alone: from the sources page, Select on the add pill and on
// entering the source here opens the sheet; for each kind the arrows from the sheet's focus
// reach the kind's tile, Select opens its form, every pointer target of the form lies in a stop
// the arrows reach (the back button, the URL / File toggle, the switch rows), and Select on the
// back button returns to the kinds.
TEST_F(TvRemoteWalk, TheAddSourceFormsWithKeysAlone) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.library()->startup().bootstrapDeferredDone(); }));
    session.router().go(u"/home"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"tvRail"_s) != nullptr; }));
    QQuickItem* rail = session.find(u"tvRail"_s);
    ASSERT_TRUE(selectOnRail(session, rail, u"tvRailSources"_s));
    QQuickItem* page = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        page = session.find(u"SourcesScreen"_s);
        if (page && !inside(focus(session), page)) session.key(Qt::Key_Right);
        session.settle();
        return page && inside(focus(session), page);
    }));
    QQuickItem* add = session.find(u"sourcesTvAdd"_s);
    ASSERT_TRUE(add && (stopAround(focus(session)) == stopAround(add) || inside(focus(session), add) ||
                        walk(session, page, rail, stopAround(add) ? stopAround(add) : add).found));
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* manual = session.find(u"sourcesAddManual"_s);
        return manual && manual->isVisible() && inside(focus(session), manual);
    }));
    session.key(Qt::Key_Return);
    QQuickItem* sheet = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        sheet = session.find(u"addSourceSheet"_s);
        return sheet && sheet->isVisible() && inside(focus(session), sheet);
    }));

    std::function<QQuickItem*(QQuickItem*)> stopIn = [&](QQuickItem* i) -> QQuickItem* {
        if (isStop(i)) return i;
        for (QQuickItem* c : i->childItems())
            if (QQuickItem* d = stopIn(c)) return d;
        return nullptr;
    };
    const auto reach = [&](QQuickItem* stop) {
        return stop && (stopAround(focus(session)) == stop || walk(session, sheet, nullptr, stop).found);
    };
    QStringList table;
    for (const QString& kind : {u"m3u"_s, u"xtream"_s, u"custom"_s, u"stalker"_s, u"plex"_s}) {
        SCOPED_TRACE(kind.toStdString());
        QQuickItem* tile = session.find(u"sourceType_"_s + kind);
        ASSERT_NE(tile, nullptr);
        ASSERT_TRUE(reach(stopAround(tile) ? stopAround(tile) : stopIn(tile)))
            << "the arrows never reach the tile; focus on " << nameOf(focus(session)).toStdString();
        session.key(Qt::Key_Return);
        QQuickItem* back = nullptr;
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            back = session.find(u"addSourceBack"_s);
            return back && back->isVisible() && inside(focus(session), sheet);
        }));
        // The form has laid out its fields once nothing in it loads and the sheet stands still.
        settleTargets(session, sheet);
        ASSERT_TRUE(session.waitStill(sheet));
        QQuickItem* first = stopAround(focus(session));
        session.screenshot(u"tv-walk-add-source-"_s + kind);
        const Walked walked = walk(session, sheet, nullptr);
        table << QStringLiteral("%1 %2/%3").arg(kind).arg(walked.reached).arg(walked.actionable);
        EXPECT_TRUE(walked.unreached.isEmpty()) << walked.unreached.join(u"; "_s).toStdString();
        EXPECT_GT(walked.actionable, 0);
        if (first && first->isVisible()) first->forceActiveFocus(Qt::TabFocusReason);
        session.settle();
        // The switch rows flip with Select.
        if (kind == u"xtream"_s || kind == u"custom"_s) {
            QQuickItem* row =
                session.find(kind == u"xtream"_s ? u"includeXtreamVod"_s : u"accessTokenSection"_s);
            ASSERT_NE(row, nullptr);
            QQuickItem* rowStop = stopIn(row);
            ASSERT_TRUE(reach(rowStop));
            const QByteArray flag = kind == u"xtream"_s ? "shown" : "checked";
            const bool before = row->property(flag).toBool();
            session.key(Qt::Key_Return);
            ASSERT_TRUE(ScreenSession::waitFor([&] { return row->property(flag).toBool() != before; }));
        }
        // Back to the kinds by Select on the back button.
        ASSERT_TRUE(reach(stopIn(back))) << "the arrows never reach the back button";
        session.key(Qt::Key_Return);
        ASSERT_TRUE(ScreenSession::waitFor([&] {
            QQuickItem* t = session.find(u"sourceType_"_s + kind);
            return t && t->isVisible() && inside(focus(session), sheet);
        }));
    }
    std::printf("remote walk (reached/actionable): %s\n", qPrintable(table.join(u", "_s)));
}

// Coming back to a page gives the focus back to the stop it had: Right from the rail after a tab
// change returns to the catalogue's stop that had it; Back from a film's page to the category
// page, built again, focuses the poster that opened the film; Back from it to the catalogue, the
// shelf link that opened it.
TEST_F(TvRemoteWalk, EachPageGetsBackTheFocusItHad) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addLibrary(session);
    session.router().go(u"/home"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"tvRail"_s) != nullptr; }));
    QQuickItem* rail = session.find(u"tvRail"_s);
    const auto focusName = [&] { return focus(session) ? nameOf(focus(session)).toStdString() : "nothing"; };

    // A tab left and chosen again.
    QQuickItem* poster = catalogPoster(session, rail, 0);
    ASSERT_NE(poster, nullptr) << focusName();
    // Up to the segments, and Left to the rail: the last stop on the way had the focus last.
    session.key(Qt::Key_Up);
    session.settle();
    ASSERT_FALSE(inside(focus(session), rail));
    ASSERT_NE(stopAround(focus(session)), poster);
    QPointer<QQuickItem> had;
    for (int i = 0; i < 30 && !inside(focus(session), rail); ++i) {
        had = stopAround(focus(session));
        session.key(Qt::Key_Left);
        session.settle();
    }
    ASSERT_NE(had, nullptr);
    const QRectF hadAt = FocusNavigator::sceneRect(had);
    ASSERT_TRUE(selectOnRail(session, rail, u"tvRailItem3"_s));
    QQuickItem* library = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return (library = visiblePage(session, u"LibraryScreen"_s)); }));
    ASSERT_TRUE(enter(session, library)) << focusName();
    ASSERT_TRUE(selectOnRail(session, rail, u"tvRailItem2"_s));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/catalog"_s; }));
    QQuickItem* catalog = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return (catalog = visiblePage(session, u"CatalogScreen"_s)); }));
    ASSERT_TRUE(enter(session, catalog));
    // The same poster, or where its list built it again, the one in its place.
    EXPECT_TRUE(had ? stopAround(focus(session)) == had
                    : FocusNavigator::sceneRect(stopAround(focus(session))) == hadAt)
        << focusName()
        << (had ? " had " + nameOf(had).toStdString() + (had->isVisible() ? " shown" : " hidden")
                : std::string(" (the poster was built again)"));

    // A page built again: the category page under a film's page.
    QQuickItem* link = nullptr;
    for (QQuickItem* o : session.findAll(u"action"_s))
        if (o->isVisible() && inside(o, catalog) &&
            (!link || o->mapToScene(QPointF()).y() < link->mapToScene(QPointF()).y()))
            link = o;
    QQuickItem* linkStop = link ? (stopAround(link) ? stopAround(link) : stopIn(link)) : nullptr;
    ASSERT_TRUE(reach(session, catalog, rail, linkStop)) << focusName();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return session.router().currentPath() == u"/catalog/category"_s; }));
    QQuickItem* category = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        category = visiblePage(session, u"CatalogCategoryScreen"_s);
        return category && inside(focus(session), category);
    }));
    settleTargets(session, category);
    // The grid's second poster, by the arrows.
    const QList<QQuickItem*> posters = FocusNavigator::focusStops(visiblePage(session, u"categoryGrid"_s));
    ASSERT_GE(posters.size(), 2);
    ASSERT_TRUE(reach(session, category, rail, posters[1])) << focusName();
    QQuickItem* chosen = stopAround(focus(session));
    ASSERT_NE(chosen, nullptr);
    const qsizetype place = FocusNavigator::focusStops(category).indexOf(chosen);
    ASSERT_GT(place, 0) << "the arrows left the focus on the first stop";
    const QRectF chosenAt = FocusNavigator::sceneRect(chosen);
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        return session.router().currentPath() == u"/title"_s ||
               session.router().currentPath() == u"/series"_s;
    })) << session.router().currentPath().toStdString()
        << " after Select on " << nameOf(chosen).toStdString();
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* title = visiblePage(session, u"TitleDetailScreen"_s);
        if (!title) title = visiblePage(session, u"SeriesDetailScreen"_s);
        return title && inside(focus(session), title);
    }));
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return session.router().currentPath() == u"/catalog/category"_s; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        category = visiblePage(session, u"CatalogCategoryScreen"_s);
        QQuickItem* now = stopAround(focus(session));
        return category && now && inside(now, category) &&
               FocusNavigator::focusStops(category).indexOf(now) == place;
    })) << focusName();
    EXPECT_EQ(FocusNavigator::sceneRect(stopAround(focus(session))), chosenAt);
    session.screenshot(u"tv-memory-category"_s);
    // The catalogue stayed under it: the link has the focus again.
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/catalog"_s; }));
    ASSERT_TRUE(ScreenSession::waitFor([&] { return stopAround(focus(session)) == linkStop; }))
        << focusName();

    // A settings page back to its hub: the tile that opened it has the focus again.
    ASSERT_TRUE(selectOnRail(session, rail, u"tvRailItem4"_s));
    QQuickItem* hub = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return (hub = visiblePage(session, u"SettingsScreen"_s)); }));
    ASSERT_TRUE(enter(session, hub)) << focusName();
    const auto onPlayback = [&] {
        return inside(focus(session), session.find(u"settingsDestination_playback"_s));
    };
    for (int i = 0; i < 8 && !onPlayback(); ++i) {
        session.key(Qt::Key_Down);
        session.settle();
    }
    ASSERT_TRUE(onPlayback()) << focusName();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return session.router().currentPath() == u"/settings/playback"_s; }));
    session.settle();
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/settings"_s; }));
    EXPECT_TRUE(ScreenSession::waitFor(onPlayback)) << focusName();
}

// The player with keys alone: Select on a film page's Play plays the film; Select shows the
// transport buttons and Right from them enters the browse panel beside the picture, where the
// arrows reach every control; Select on its My List chip adds the film; Back hands the focus
// back to the controls, and Back again leaves the player for the film's page.
TEST_F(TvRemoteWalk, ThePlayerAndItsBrowsePanelWithKeysAlone) {
    if (!test::hasFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(test::makeTestClip(nginx->root() + u"/film.mp4"_s, 60));
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    addLibrary(session);
    session.router().go(u"/home"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"tvRail"_s) != nullptr; }));
    QQuickItem* rail = session.find(u"tvRail"_s);
    const auto focusName = [&] { return focus(session) ? nameOf(focus(session)).toStdString() : "nothing"; };

    ASSERT_NE(catalogPoster(session, rail, 0), nullptr) << focusName();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/title"_s; }));
    QQuickItem* title = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        title = visiblePage(session, u"TitleDetailScreen"_s);
        return title && inside(focus(session), title);
    }));
    settleTargets(session, title);
    ASSERT_TRUE(reach(session, title, rail, stopIn(visiblePage(session, u"titlePlay"_s)))) << focusName();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/player"_s; }));
    PlaybackProvider* playback = session.state()->playback();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return playback->playing(); }, 30000));
    QQuickItem* panel = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        panel = visiblePage(session, u"playerBrowsePanel"_s);
        return panel && !session.findAll(u"playerBrowseAction"_s).isEmpty();
    }));

    // Select shows the buttons with the focus on them; Right goes on to the panel.
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return stopAround(focus(session)) != nullptr; })) << focusName();
    for (int i = 0; i < 8 && !inside(focus(session), panel); ++i) {
        session.key(Qt::Key_Right);
        session.settle();
    }
    ASSERT_TRUE(inside(focus(session), panel)) << focusName();
    settleTargets(session, panel);
    session.screenshot(u"tv-walk-player-browse-panel"_s);
    QQuickItem* first = stopAround(focus(session));
    const Walked walked = walk(session, panel, nullptr);
    std::printf("remote walk (reached/actionable): /player browse panel %d/%d\n", walked.reached,
                walked.actionable);
    EXPECT_TRUE(walked.unreached.isEmpty()) << walked.unreached.join(u"; "_s).toStdString();
    EXPECT_GT(walked.actionable, 0);

    // Select on My List adds the film.
    QQuickItem* myList = nullptr;
    for (QQuickItem* chip : session.findAll(u"playerBrowseAction"_s))
        if (chip->isVisible() && chip->property("label").toString() == u"My List"_s) myList = chip;
    ASSERT_NE(myList, nullptr);
    if (first && first->isVisible()) first->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(reach(session, panel, nullptr, stopIn(myList))) << focusName();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return myList->property("label").toString() == u"In My List"_s; }));

    // Back to the controls, then out of the player.
    session.key(Qt::Key_Escape);
    session.settle();
    EXPECT_FALSE(inside(focus(session), panel)) << focusName();
    // Each Back is one press: it closes what shows (the bar), then leaves.
    for (int i = 0; i < 4 && session.router().currentPath() == u"/player"_s; ++i) {
        session.key(Qt::Key_Escape);
        ScreenSession::waitFor([&] { return session.router().currentPath() != u"/player"_s; }, 2000);
    }
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/title"_s; }))
        << session.router().currentPath().toStdString();
    EXPECT_TRUE(session.window()->isVisible());
}

// The offline pages with keys alone: two episodes of a series and a film restored as completed
// downloads; from the settings hub the arrows and Select reach the downloads page (the general
// settings' Downloads row), its series row and its offline copies are focus stops, Select on the
// series row opens the downloaded series, where the arrows reach every control and Select on the
// series opens its page; Back returns to the series grid with the focus where it was, and
// Select on a copy's delete button asks first with the focus on Cancel, Back answering it.
TEST_F(TvRemoteWalk, TheDownloadedSeriesWithKeysAlone) {
    ScreenSession session({.layout = u"tv"_s, .size = {1920, 1080}});
    ASSERT_TRUE(session.start()) << session.failure().toStdString();
    LibraryProvider* lib = session.library();
    ASSERT_TRUE(ScreenSession::waitFor([&] { return lib->startup().bootstrapDeferredDone(); }));
    const auto file = [&](const QString& name) {
        const QString path = session.home() + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a real film");
        return path;
    };
    const auto episode = [&](int n) {
        return MediaItem({.id = u"ep"_s + QString::number(n),
                          .title = n == 1 ? u"Arrival"_s : u"Tides"_s,
                          .playUrl = file(u"ep%1.mp4"_s.arg(n)),
                          .kind = MediaKind::vod,
                          .origin = MediaOrigin::download,
                          .subtitle = u"Harbour Lights · 2021-03-04"_s,
                          .seasonNumber = 1,
                          .episodeNumber = n,
                          .seriesId = u"harbour"_s,
                          .releaseDate = u"2021-03-04"_s});
    };
    lib->downloads().restoreCompletedDownloads({episode(1), episode(2),
                                                MediaItem({.id = u"film"_s,
                                                           .title = u"Comet"_s,
                                                           .playUrl = file(u"comet.mp4"_s),
                                                           .kind = MediaKind::vod,
                                                           .origin = MediaOrigin::download})});
    lib->notifyListeners();
    session.router().go(u"/home"_s);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.find(u"tvRail"_s) != nullptr; }));
    QQuickItem* rail = session.find(u"tvRail"_s);
    const auto focusName = [&] { return focus(session) ? nameOf(focus(session)).toStdString() : "nothing"; };
    QStringList table;
    // The arrows from the page's focus to the stop in the named item, then Select.
    const auto open = [&](QQuickItem* page, const QString& opener) {
        QQuickItem* item = visiblePage(session, opener);
        QQuickItem* stop = item ? (stopAround(item) ? stopAround(item) : stopIn(item)) : nullptr;
        if (!reach(session, page, rail, stop)) return false;
        session.key(Qt::Key_Return);
        return true;
    };
    const auto arrive = [&](const QString& path, const QString& name) -> QQuickItem* {
        QQuickItem* page = nullptr;
        if (!ScreenSession::waitFor([&] {
                page = session.router().currentPath() == path ? visiblePage(session, name) : nullptr;
                return page && inside(focus(session), page);
            }))
            return nullptr;
        settleTargets(session, page);
        return page;
    };
    const auto walkHere = [&](QQuickItem* page, const QString& path) {
        session.screenshot(u"tv-walk-"_s + page->objectName());
        const Walked walked = walk(session, page, rail);
        table << QStringLiteral("%1 %2/%3").arg(path).arg(walked.reached).arg(walked.actionable);
        EXPECT_TRUE(walked.unreached.isEmpty())
            << path.toStdString() << " unreached: " << walked.unreached.join(u"; "_s).toStdString();
        EXPECT_GT(walked.actionable, 0);
    };

    ASSERT_TRUE(selectOnRail(session, rail, u"tvRailItem4"_s));
    QQuickItem* hub = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] { return (hub = visiblePage(session, u"SettingsScreen"_s)); }));
    ASSERT_TRUE(enter(session, hub));
    settleTargets(session, hub);
    ASSERT_TRUE(open(hub, u"settingsDestination_general"_s)) << focusName();
    QQuickItem* general = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        general = session.router().currentPath() == u"/settings/general"_s
                      ? visiblePage(session, u"SettingsGeneralTab"_s)
                      : nullptr;
        return general && inside(focus(session), general);
    }));
    settleTargets(session, general);
    ASSERT_TRUE(open(general, u"libraryNav_downloads"_s)) << focusName();
    QQuickItem* downloads = arrive(u"/downloads"_s, u"DownloadsScreen"_s);
    ASSERT_NE(downloads, nullptr) << focusName();
    QPointer<QQuickItem> downloadsFirst(stopAround(focus(session)));
    walkHere(downloads, u"/downloads"_s);

    // Delete asks first, with the focus on Cancel; Back answers it and keeps the copy.
    if (downloadsFirst) downloadsFirst->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(open(downloads, u"offlineRemoveFocus"_s)) << focusName();
    QQuickItem* dialog = nullptr;
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        dialog = visiblePage(session, u"offlineRemoveDialog"_s);
        return dialog && inside(focus(session), dialog);
    })) << focusName();
    session.screenshot(u"tv-downloads-remove"_s);
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(
        ScreenSession::waitFor([&] { return visiblePage(session, u"offlineRemoveDialog"_s) == nullptr; }));
    session.settle();
    EXPECT_EQ(stopAround(focus(session)), stopIn(visiblePage(session, u"offlineRemove"_s))) << focusName();
    EXPECT_EQ(session.router().currentPath(), u"/downloads"_s);
    EXPECT_EQ(lib->downloads().offlineLibraryItems().size(), 3);

    if (downloadsFirst) downloadsFirst->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(open(downloads, u"downloadsSeriesRow"_s)) << focusName();
    QQuickItem* series = arrive(u"/downloaded-series"_s, u"DownloadedSeriesScreen"_s);
    ASSERT_NE(series, nullptr) << focusName();
    QPointer<QQuickItem> seriesFirst(stopAround(focus(session)));
    QPointer<QQuickItem> cell(stopIn(visiblePage(session, u"downloadedSeriesGrid"_s)));
    ASSERT_NE(cell, nullptr);
    const QRectF cellAt = FocusNavigator::sceneRect(cell);
    walkHere(series, u"/downloaded-series"_s);
    std::printf("remote walk (reached/actionable): %s\n", qPrintable(table.join(u", "_s)));

    // Select on the series opens its page; Back gives the grid its focus back.
    if (seriesFirst) seriesFirst->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(reach(session, series, rail, cell)) << focusName();
    session.key(Qt::Key_Return);
    ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == u"/series"_s; }))
        << session.router().currentPath().toStdString();
    session.key(Qt::Key_Escape);
    ASSERT_TRUE(ScreenSession::waitFor([&] {
        QQuickItem* page = session.router().currentPath() == u"/downloaded-series"_s
                               ? visiblePage(session, u"DownloadedSeriesScreen"_s)
                               : nullptr;
        QQuickItem* now = stopAround(focus(session));
        return page && now && inside(now, page) && FocusNavigator::sceneRect(now) == cellAt;
    })) << focusName();
    // Back, one page at a time, to the general settings.
    for (const QString& path : {u"/downloads"_s, u"/settings/general"_s}) {
        session.key(Qt::Key_Escape);
        ASSERT_TRUE(ScreenSession::waitFor([&] { return session.router().currentPath() == path; }))
            << session.router().currentPath().toStdString();
    }
    EXPECT_TRUE(session.window()->isVisible());
}

#include "tv_remote_walk_screen_test.moc"
