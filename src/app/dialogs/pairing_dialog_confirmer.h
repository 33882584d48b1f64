#pragma once

// The pairing server's questions to this device's user, as the root window's confirmation
// dialog: what the paired device asks for, and its address. Only "Allow" says yes; the server
// counts an unanswered question as no after its time-out.

#include "library/pairing/source_pairing_server.h"

namespace zelv {

class AppLocalizations;
class DialogPresenter;

class PairingDialogConfirmer final : public PairingConfirmer {
public:
    explicit PairingDialogConfirmer(DialogPresenter& presenter) : m_presenter(presenter) {}
    QCoro::Task<bool> confirm(PairingQuestion question) override;
    // Closes the dialog while it shows this confirmer's question.
    void withdraw() override;

    // The dialog's body for a question, in the interface's language.
    static QString describe(const AppLocalizations& l10n, const PairingQuestion& question);

private:
    DialogPresenter& m_presenter;
    bool m_asking = false;
};

} // namespace zelv
