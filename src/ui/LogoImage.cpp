/*
 * Draws the header logo from shapes and text sized by the widget's height, so it scales with the
 * banner. It turns left-button releases and double clicks into the clicked and doubleClicked
 * signals. paintMark is shared with mark(), which renders the mark into a 64-pixel transparent
 * square for the window icon.
 */
#include "ui/LogoImage.h"
#include "ui/WindowFonts.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

LogoImage::LogoImage(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
}

namespace {

const QColor Navy(0, 0, 128);
const QColor Orange(255, 128, 64);

// A navy ring cut by an orange chord, like a magnetic scale under its readhead.
void paintMark(QPainter& painter, const QRectF& square) {
    // Every pen width and inset is a fraction of the square's height, so the mark keeps its
    // proportions at any size. The orange chord rises from left to right through the centre, since
    // y grows downward.
    const qreal h = square.height();
    painter.setPen(QPen(Navy, h * 0.14));
    painter.drawEllipse(square.adjusted(h * 0.07, h * 0.07, -h * 0.07, -h * 0.07));
    painter.setPen(QPen(Orange, h * 0.12, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(square.left() + h * 0.1, square.center().y() + h * 0.12),
                     QPointF(square.right() - h * 0.1, square.center().y() - h * 0.12));
}

} // namespace

QIcon LogoImage::mark() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintMark(painter, QRectF(2, 2, 60, 60));
    return QIcon(pixmap);
}

// The mark and the maker's name.
void LogoImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal h = height();
    // The mark's square is as tall as the widget less 2 pixels on each side, and the name starts
    // 0.2 h to the right of it.
    const QRectF square(2, 2, h - 4, h - 4);
    paintMark(painter, square);

    QFont font(WindowFamily(QStringLiteral("Arial")));
    font.setPixelSize(static_cast<int>(h * 0.62));
    font.setBold(true);
    font.setLetterSpacing(QFont::PercentageSpacing, 108);
    painter.setFont(font);
    painter.setPen(Navy);
    const QRectF textArea(square.right() + h * 0.2, 0, width() - square.right() - h * 0.2, h);
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("DRAVIK"));
}

void LogoImage::mouseReleaseEvent(QMouseEvent* event) {
    // A release counts as a click only inside the widget, so a press dragged off the logo before
    // release emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void LogoImage::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}
