#include "app/dialogs/pairing_dialog_confirmer.h"

#include "app/dialogs/dialog_presenter.h"

namespace zelv {

using namespace Qt::StringLiterals;

QString PairingDialogConfirmer::describe(const PairingQuestion& q) {
    const QString who = u"The device at %1"_s.arg(q.peer);
    switch (q.kind) {
    case PairingQuestion::Kind::replaceImport:
        return u"%1 wants to replace this device's sources with %2 sources."_s.arg(who).arg(q.count);
    case PairingQuestion::Kind::newProfile:
        return u"%1 wants to add a new profile with %2 sources."_s.arg(who).arg(q.count);
    case PairingQuestion::Kind::replaceSyncBackend:
        return u"%1 wants to replace this profile's sync settings with the server %2."_s.arg(
            who, q.backendHost.isEmpty() ? u"(none)"_s : q.backendHost);
    case PairingQuestion::Kind::exportSecrets:
        return q.backendHost.isEmpty()
                   ? u"%1 wants this device's sources with their passwords."_s.arg(who)
                   : u"%1 wants this device's sources with their passwords and the sync settings for %2."_s
                         .arg(who, q.backendHost);
    }
    return who;
}

QCoro::Task<bool> PairingDialogConfirmer::confirm(PairingQuestion question) {
    // No window to ask in: nothing is allowed.
    if (!m_presenter.hasContext()) co_return false;
    ConfirmDialog dialog{.title = u"Allow paired device?"_s,
                         .body = describe(question),
                         .actionLabel = u"Allow"_s,
                         .busyLabel = u"Allow"_s,
                         .run = []() -> QCoro::Task<> { co_return; }};
    const ConfirmAnswer answer = co_await m_presenter.confirm(std::move(dialog));
    co_return answer == ConfirmAnswer::completed;
}

} // namespace zelv
