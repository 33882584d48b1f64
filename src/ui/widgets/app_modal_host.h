#pragma once

// How modal content is framed: a centred dialog in the desktop interface off the television
// shell (phones included), a bottom sheet on the television; and the limits of each frame,
// measured on the screen when the modal opens.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <limits>

namespace zelv {

class AppModalHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Frame frame READ frame NOTIFY changed)
    Q_PROPERTY(double heightLimit READ heightLimit NOTIFY changed)
    Q_PROPERTY(double sheetWidth READ sheetWidth NOTIFY changed)
    Q_PROPERTY(bool dragHandleShowsBar READ dragHandleShowsBar NOTIFY changed)

public:
    enum class Frame { Dialog, Sheet };
    Q_ENUM(Frame)

    static constexpr double kHeightShare = 0.9;
    static constexpr double kDialogMinWidth = 280;
    static constexpr double kDialogMaxWidth = 560;
    static constexpr double kDialogMargin = 24;
    static constexpr double kSheetMaxWidth = 640;
    static constexpr double kUnbounded = std::numeric_limits<double>::infinity();

    explicit AppModalHost(QObject* parent = nullptr);

    static Frame frameFor(bool desktopUi, bool tvShell);
    // 0.9 of the screen height.
    static double heightLimitFor(double screenHeight) { return kHeightShare * screenHeight; }
    // The content's maximum height: what the frame offers, clamped to [0, limit]; the limit
    // alone when the frame offers no bound.
    static double contentMaxHeight(double offered, double screenHeight);
    // The content's maximum width: 560 in the dialog, what the frame offers in the sheet.
    static double contentMaxWidth(Frame frame, double offered);
    // The dialog's width for content of the given natural width, on a screen of the given width.
    static double dialogWidth(double contentWidth, double screenWidth);
    static double sheetWidthFor(double screenWidth);
    // Where the drag handle draws its bar (off only in the desktop interface).
    static bool handleShowsBar(bool desktopUi, bool tvShell) {
        return frameFor(desktopUi, tvShell) == Frame::Sheet;
    }

    Frame frame() const;
    double heightLimit() const;
    double sheetWidth() const;
    bool dragHandleShowsBar() const { return frame() == Frame::Sheet; }
    Q_INVOKABLE double dialogWidthFor(double contentWidth) const;
    Q_INVOKABLE double contentHeightFor(double offered) const;

Q_SIGNALS:
    void changed();
};

} // namespace zelv
