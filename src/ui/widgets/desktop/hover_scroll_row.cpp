/*
 * Works out chevrons, page jumps and wheel moves for a horizontally scrolling row from plain
 * numbers, keeping no state between calls. A wheel that yields no target here can be handed to
 * passWheelOn(), which offers it to an enclosing flickable. The tooltip texts come from a built-in
 * table keyed by bare language code.
 */
#include "ui/widgets/desktop/hover_scroll_row.h"

#include <QCoreApplication>
#include <QHash>
#include <QQuickItem>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zelv {

int HoverScrollRow::chevronMaskFor(bool hovered, double offset, double maxExtent) {
    if (!hovered) return 0;
    // With an extent of 300, offset 0 gives 2, offset 150 gives 3 and offset 298 gives 1. A row
    // that fits (extent 0, offset 0) gives 0.
    const bool back = offset > kEndSlop;
    const bool forward = offset < maxExtent - kEndSlop;
    return (back ? 1 : 0) + (forward ? 2 : 0);
}

double HoverScrollRow::pageTargetFor(double offset, double viewport, double maxExtent, int direction,
                                     double fraction) {
    // From offset 100 with a viewport of 500, one page forward is 100 + 500 * 0.8 = 500, or 450 if
    // the extent ends there. The inner max keeps the upper bound from dropping below zero, which
    // std::clamp requires.
    return std::clamp(offset + viewport * fraction * direction, 0.0, std::max(0.0, maxExtent));
}

std::optional<double> HoverScrollRow::wheelTargetFor(double dx, double dy, bool shift, double offset,
                                                     double maxExtent) {
    double amount = 0;
    // The horizontal delta wins a tie; a vertical one counts only with Shift.
    if (std::abs(dx) > kWheelDeadZone && std::abs(dx) >= std::abs(dy))
        amount = dx;
    else if (shift && std::abs(dy) > kWheelDeadZone)
        amount = dy;
    else
        return std::nullopt;
    const double target = std::clamp(offset + amount, 0.0, std::max(0.0, maxExtent));
    // A clamped target equal to the offset means the row is already at that end, so the wheel is
    // left to the page.
    if (target == offset) return std::nullopt;
    return target;
}

bool HoverScrollRow::passWheelOn(QQuickItem* row, QPointF position, QPoint angleDelta, int modifiers) const {
    if (!row) return false;
    for (QQuickItem* p = row->parentItem(); p; p = p->parentItem()) {
        // Flickables that are not interactive are skipped. The first interactive one is the last
        // one asked: if it ignores the event, the result is false and outer ones get nothing.
        if (!p->inherits("QQuickFlickable") || !p->property("interactive").toBool()) continue;
        const QPointF at = row->mapToItem(p, position);
        const QPointF global = row->mapToGlobal(position);
        QWheelEvent event(at, global, QPoint(), angleDelta, Qt::NoButton, Qt::KeyboardModifiers(modifiers),
                          Qt::NoScrollPhase, false);
        // Qt events start out accepted, so the flag is cleared to make the result reflect what the
        // receiver did.
        event.setAccepted(false);
        QCoreApplication::sendEvent(p, &event);
        return event.isAccepted();
    }
    return false;
}

QString HoverScrollRow::pageTooltipFor(int direction, const QString& languageCode) {
    struct Pair {
        const char16_t* previous;
        const char16_t* next;
    };
    static const QHash<QString, Pair> texts = {
        {QStringLiteral("ar"), {u"الصفحة السابقة", u"الصفحة التالية"}},
        {QStringLiteral("de"), {u"Vorherige Seite", u"Nächste Seite"}},
        {QStringLiteral("en"), {u"Previous page", u"Next page"}},
        {QStringLiteral("es"), {u"Página anterior", u"Página siguiente"}},
        {QStringLiteral("fr"), {u"Page précédente", u"Page suivante"}},
        {QStringLiteral("hi"), {u"पिछला पेज", u"अगला पेज"}},
        {QStringLiteral("id"), {u"Halaman sebelumnya", u"Halaman berikutnya"}},
        {QStringLiteral("it"), {u"Pagina precedente", u"Pagina successiva"}},
        {QStringLiteral("ja"), {u"前のページ", u"次のページ"}},
        {QStringLiteral("ko"), {u"이전 페이지", u"다음 페이지"}},
        {QStringLiteral("nl"), {u"Vorige pagina", u"Volgende pagina"}},
        {QStringLiteral("pl"), {u"Poprzednia strona", u"Następna strona"}},
        {QStringLiteral("pt"), {u"Página anterior", u"Próxima página"}},
        {QStringLiteral("ru"), {u"Предыдущая страница", u"Следующая страница"}},
        {QStringLiteral("sv"), {u"Föregående sida", u"Nästa sida"}},
        {QStringLiteral("tr"), {u"Önceki sayfa", u"Sonraki sayfa"}},
        {QStringLiteral("uk"), {u"Попередня сторінка", u"Наступна сторінка"}},
        {QStringLiteral("vi"), {u"Trang trước", u"Trang tiếp theo"}},
        {QStringLiteral("zh"), {u"上一页", u"下一页"}},
    };
    // Both "pt_BR" and "pt-BR" become "pt".
    const QString code = languageCode.section(u'_', 0, 0).section(u'-', 0, 0).toLower();
    const Pair pair = texts.value(code, texts.value(QStringLiteral("en")));
    return QString::fromUtf16(direction < 0 ? pair.previous : pair.next);
}

} // namespace zelv
