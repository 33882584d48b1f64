#pragma once

// The one router of the application: the route table, the onboarding redirect, the link routes,
// the parental checks of the detail and player routes and what a location that matches no
// route does. It decides which page shows; the QML root only shows what it decided.

#include "app/router/route_extra.h"
#include "ui/widgets/router_port.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zelv {

// What the router reads of the application state.
class RouterHost {
public:
    virtual ~RouterHost() = default;
    virtual bool libraryLoading() const = 0;
    virtual bool onboardingCompleted() const = 0;
    // The process was started by an external link: it starts on "/home" and never redirects.
    virtual bool openedViaExternalDeepLink() const = 0;
    // A link is being handled now.
    virtual bool handlingExternalLink() const = 0;
    // Starts handling a link without waiting for it.
    virtual void handleExternalDeepLink(const QString& link) = 0;
    // True when the parental lock lets the item's detail, series or player page show.
    virtual bool parentalAllows(const MediaItem& item) const = 0;
};

// One page of the router's stack.
struct RoutePage {
    QString location; // as navigated to, query included
    QString path;
    QString view;         // the screen's name ("HomeScreen", "NotFoundPage", …)
    QString messageKey;   // the not-found page's message, or a settings page's title
    QString settingsTab;  // the tab view of a settings page
    int branch = -1;      // the shell branch the page shows in; -1 outside the shell
    bool instant = false; // opens on the root navigator without a transition
    RouteExtra extra;
};

class ZelvRouter : public QObject, public RouterPort {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The router is ZelvAppState.router.")
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY changed)
    Q_PROPERTY(QString currentView READ currentView NOTIFY changed)
    Q_PROPERTY(QString messageKey READ messageKey NOTIFY changed)
    Q_PROPERTY(QString settingsTab READ settingsTab NOTIFY changed)
    Q_PROPERTY(int branch READ branch NOTIFY changed)
    Q_PROPERTY(bool instant READ instant NOTIFY changed)
    Q_PROPERTY(int depth READ depth NOTIFY changed)
    // The shell branch under the pages pushed over it; -1 while the stack starts outside the shell.
    Q_PROPERTY(int shellBranch READ shellBranch NOTIFY changed)
    // Each branch's own page, by branch index: where it was left (its initial page until visited).
    Q_PROPERTY(QStringList branchViews READ branchViews NOTIFY changed)
    Q_PROPERTY(QStringList branchPaths READ branchPaths NOTIFY changed)

public:
    static constexpr int kRedirectLimit = 5;

    // initialRoute: the platform's initial route name (ignored when the process was started by a link).
    ZelvRouter(RouterHost& host, const QString& initialRoute = {}, QObject* parent = nullptr);

    // RouterPort; a QVariant extra holds a RouteExtra, a MediaItem or a JSON text.
    void push(const QString& location, const QVariant& extra = {}) override;
    void go(const QString& location) override;
    void replaceTop(const QString& location) override;
    // A settings page alone on the stack pops to the settings hub beneath it.
    bool canPop() const override { return m_pages.size() > 1 || !top().settingsTab.isEmpty(); }
    void pop() override;
    void setPopGuard(QObject* owner, std::function<void()> onAttempt) override;
    void clearPopGuard(QObject* owner) override;
    QString currentPath() const override;
    std::optional<MediaItem> currentItem() const override { return mediaItemOfExtra(top().extra); }
    QString currentItemJson() const override;
    QString currentExtraJson() const override;
    QString currentMyListSource() const override;

    void goTo(const QString& location, RouteExtra extra);
    void pushTo(const QString& location, RouteExtra extra);
    // Re-runs the redirect on the current location (the library finished loading, onboarding ended).
    void refresh();
    // Opens a shell branch where it was left, or at its initial location when asked (choosing
    // the current tab again) or never visited; out of range opens home.
    Q_INVOKABLE void goBranch(int branch, bool initialLocation = false);

    Q_INVOKABLE void navigate(const QString& location) { go(location); }
    Q_INVOKABLE void back() { pop(); }

    const QList<RoutePage>& pages() const { return m_pages; }
    const RoutePage& top() const { return m_pages.last(); }
    QString currentView() const { return top().view; }
    QString messageKey() const { return top().messageKey; }
    QString settingsTab() const { return top().settingsTab; }
    int branch() const { return top().branch; }
    bool instant() const { return top().instant; }
    int depth() const { return static_cast<int>(m_pages.size()); }
    int shellBranch() const { return m_pages.first().branch; }
    QStringList branchViews() const;
    QStringList branchPaths() const;

    // The page a location leads to, after its redirects; none when it navigates nowhere (a link
    // handed to link handling).
    std::optional<RoutePage> resolve(const QString& location, const RouteExtra& extra);

    // The initial branch locations of the shell, by branch index.
    static const QStringList& branchLocations();

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> topLevelRedirect(const QString& path) const;
    RoutePage buildPage(const QString& location, const QString& path, const RouteExtra& extra) const;
    bool isRoute(const QString& path) const;
    // Replaces the stack and remembers where its shell branch stands.
    void setPages(QList<RoutePage> pages);

    RouterHost& m_host;
    QList<RoutePage> m_pages;
    QList<std::optional<RoutePage>> m_branchPages;
    // The pop guard: its owner, the depth and path of the page it guards, and what a pop does
    // instead.
    QPointer<QObject> m_popGuardOwner;
    qsizetype m_popGuardDepth = 0;
    QString m_popGuardPath;
    std::function<void()> m_popGuard;
    // Guards of pages beneath the guarded one, given back when the pages above lift theirs.
    struct SavedPopGuard {
        QPointer<QObject> owner;
        qsizetype depth = 0;
        QString path;
        std::function<void()> onAttempt;
    };
    QList<SavedPopGuard> m_popGuardsBelow;
};

RouteExtra routeExtraFromVariant(const QVariant& extra);

} // namespace zelv

Q_DECLARE_METATYPE(zelv::RouteExtra)
