#include "app/dialogs/pairing_dialog_confirmer.h"

#include "app/dialogs/dialog_presenter.h"
#include "l10n/app_localizations.h"

namespace zelv {

using namespace Qt::StringLiterals;

QString PairingDialogConfirmer::describe(const AppLocalizations& l, const PairingQuestion& q) {
    // A settings change without a server host still names something.
    const QString server = q.backendHost.isEmpty() ? u"\u2014"_s : q.backendHost;
    switch (q.kind) {
    case PairingQuestion::Kind::replaceImport:
        return l.pairingConfirmReplace(q.peer, q.count);
    case PairingQuestion::Kind::newProfile:
        return l.pairingConfirmNewProfile(q.peer, q.count);
    case PairingQuestion::Kind::replaceSyncBackend:
        return l.pairingConfirmSyncBackend(q.peer, server);
    case PairingQuestion::Kind::exportSecrets:
        return q.backendHost.isEmpty() ? l.pairingConfirmExport(q.peer)
                                       : l.pairingConfirmExportWithSync(q.peer, q.backendHost);
    }
    return q.peer;
}

QCoro::Task<bool> PairingDialogConfirmer::confirm(PairingQuestion question) {
    // No window to ask in: nothing is allowed.
    if (!m_presenter.hasContext()) co_return false;
    const AppLocalizations& l = m_presenter.l10n();
    ConfirmDialog dialog{.title = l.pairingConfirmTitle(),
                         .body = describe(l, question),
                         .actionLabel = l.pairingConfirmAllow(),
                         .busyLabel = l.pairingConfirmAllow(),
                         .run = []() -> QCoro::Task<> { co_return; }};
    // The presenter shows one confirmation at a time: while this one is awaited it is ours.
    m_asking = true;
    const ConfirmAnswer answer = co_await m_presenter.confirm(std::move(dialog));
    m_asking = false;
    co_return answer == ConfirmAnswer::completed;
}

void PairingDialogConfirmer::withdraw() {
    if (m_asking) m_presenter.cancelConfirm();
}

} // namespace zelv
