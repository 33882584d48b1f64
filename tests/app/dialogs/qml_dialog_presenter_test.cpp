/*
 * Drives a QmlDialogPresenter without any QML: a dialog is put up, its properties are read back
 * through dialog(), and respond() plays the button the user would press. Answers come back through
 * .then callbacks that write into optionals, so an empty optional means the dialog has not been
 * answered yet. A confirmation also runs a coroutine when its action is chosen, which is why those
 * tests process events before they look at the outcome.
 */
#include "app/dialogs/qml_dialog_presenter.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace zelv;
using namespace Qt::StringLiterals;

namespace {

struct Asked {
    std::optional<ConfirmAnswer> answer;
};

// The callback holds asked by reference, so asked has to live until the answer arrives. Processing
// events here lets an immediate answer, such as the refusal of a second dialog, land before the
// test goes on.
void ask(QmlDialogPresenter& presenter, ConfirmDialog dialog, Asked& asked) {
    presenter.confirm(std::move(dialog)).then([&asked](ConfirmAnswer a) { asked.answer = a; });
    QCoreApplication::processEvents();
}

// The counter is shared because the dialog is moved into the presenter while the test still needs
// to read it. With fail set, the run counts first and then throws, so a failed try still shows up
// as one run.
ConfirmDialog dialog(bool offerEdit, std::shared_ptr<int> runs, bool fail) {
    return {.title = u"Add Xtream Codes?"_s,
            .body = u"Name: My TV"_s,
            .actionLabel = u"Add & sync"_s,
            .busyLabel = u"Adding…"_s,
            .offerEdit = offerEdit,
            .run = [runs, fail]() -> QCoro::Task<> {
                ++*runs;
                if (fail) throw std::runtime_error("server unreachable");
                co_return;
            },
            .describeFailure = [](const QString& error) -> QString {
                return u"Could not add source: "_s + error;
            }};
}

} // namespace

TEST(QmlDialogPresenter, AConfirmationRunsItsActionAndKeepsAFailureInside) {
    QmlDialogPresenter presenter;
    auto runs = std::make_shared<int>(0);
    Asked asked;
    ask(presenter, dialog(true, runs, true), asked);
    EXPECT_EQ(presenter.dialog().value(u"kind"_s).toString(), u"confirm"_s);
    EXPECT_TRUE(presenter.dialogOpen());

    // A second dialog while one shows is answered at once, cautiously.
    Asked second;
    ask(presenter, dialog(true, runs, false), second);
    EXPECT_EQ(second.answer, ConfirmAnswer::cancel);

    // The thrown text passes through describeFailure and ends up under error, while busy falls
    // back to false and the dialog takes another response.
    presenter.respond(u"action"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(*runs, 1);
    EXPECT_FALSE(asked.answer.has_value()); // still open for another try
    EXPECT_EQ(presenter.dialog().value(u"error"_s).toString(), u"Could not add source: server unreachable"_s);
    EXPECT_FALSE(presenter.dialog().value(u"busy"_s).toBool());

    presenter.respond(u"edit"_s);
    EXPECT_EQ(asked.answer, ConfirmAnswer::edit);
    EXPECT_FALSE(presenter.dialogOpen());
}

TEST(QmlDialogPresenter, Answers) {
    struct Case {
        const char* response;
        bool offerEdit;
        ConfirmAnswer expected;
    };
    const Case cases[] = {
        {"action", true, ConfirmAnswer::completed},
        {"cancel", true, ConfirmAnswer::cancel},
        {"edit", true, ConfirmAnswer::edit},
        {"edit", false, ConfirmAnswer::cancel}, // editing not offered
    };
    for (const Case& c : cases) {
        QmlDialogPresenter presenter;
        auto runs = std::make_shared<int>(0);
        Asked asked;
        ask(presenter, dialog(c.offerEdit, runs, false), asked);
        presenter.respond(QString::fromLatin1(c.response));
        QCoreApplication::processEvents();
        EXPECT_EQ(asked.answer, c.expected) << c.response;
        EXPECT_FALSE(presenter.dialogOpen()) << c.response;
    }

    // An alert answers the button pressed; anything else is a dismissal.
    for (const auto& [response, expected] :
         {std::pair{u"button"_s, AlertAnswer::button}, std::pair{u"secondary"_s, AlertAnswer::secondary},
          std::pair{u"dismiss"_s, AlertAnswer::dismissed}}) {
        QmlDialogPresenter presenter;
        std::optional<AlertAnswer> alerted;
        presenter
            .alert({.title = u"Use a VPN for torrents"_s,
                    .buttonLabel = u"Open network settings"_s,
                    .secondaryLabel = u"Continue anyway"_s})
            .then([&](AlertAnswer a) { alerted = a; });
        EXPECT_EQ(presenter.dialog().value(u"secondaryLabel"_s).toString(), u"Continue anyway"_s);
        presenter.respond(response);
        EXPECT_EQ(alerted, expected) << response.toStdString();
        EXPECT_FALSE(presenter.dialogOpen());
    }

    // A presenter that goes away answers what is still asked.
    std::optional<AlertAnswer> pending;
    {
        // The presenter is destroyed at the closing brace with its alert unanswered. The answer
        // has to be delivered by then, as no events are processed before pending is read; pending
        // sits outside the block so that the callback can still write to it.
        QmlDialogPresenter gone;
        gone.alert({.title = u"Invalid link"_s}).then([&](AlertAnswer a) { pending = a; });
    }
    EXPECT_EQ(pending, AlertAnswer::dismissed);
}
