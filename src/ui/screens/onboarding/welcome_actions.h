#pragma once

// The welcome screen's ways out. Each marks onboarding as completed (finish) before it goes
// home, or first offers to link the tracking services the profile wants; a failed demo stays on
// the screen with its snackbar.

#include "foundation/async/task_scope.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zelv {

class LibraryProvider;
class TrackerLinkOffer;

class WelcomeActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("library/core/library_provider.h")
    Q_PROPERTY(zelv::LibraryProvider* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The application's tracker link offer (a TrackerLinkOffer); none: finishing goes home.
    Q_PROPERTY(QObject* trackerLinkOffer READ trackerLinkOffer WRITE setTrackerLinkOffer NOTIFY
                   trackerLinkOfferChanged)

public:
    explicit WelcomeActions(QObject* parent = nullptr);
    ~WelcomeActions() override;

    LibraryProvider* library() const;
    void setLibrary(LibraryProvider* library);
    bool busy() const { return m_busy; }
    QObject* trackerLinkOffer() const;
    void setTrackerLinkOffer(QObject* offer);

    // Marks onboarding as completed, then offers the tracker link the profile wants, else goes
    // to "/home".
    Q_INVOKABLE void finish();
    // Adds the demo catalogue, then finishes; a failure shows "Could not load demo: …".
    Q_INVOKABLE void tryDemo();

    QCoro::Task<> finishFlow();
    QCoro::Task<> tryDemoFlow();

Q_SIGNALS:
    void libraryChanged();
    void busyChanged();
    void trackerLinkOfferChanged();

private:
    void setBusy(bool busy);

    QPointer<LibraryProvider> m_library;
    QPointer<TrackerLinkOffer> m_trackerLinkOffer;
    bool m_busy = false;
    TaskScope m_scope;
};

} // namespace zelv
