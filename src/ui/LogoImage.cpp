#include "ui/LogoImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

LogoImage::LogoImage(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
}

// A navy ring cut by an orange chord, like a magnetic scale under its readhead, and the maker's name.
void LogoImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor navy(0, 0, 128);
    const QColor orange(255, 128, 64);
    const qreal h = height();
    const QRectF ring(2, 2, h - 4, h - 4);

    painter.setPen(QPen(navy, h * 0.14));
    painter.drawEllipse(ring.adjusted(h * 0.07, h * 0.07, -h * 0.07, -h * 0.07));
    painter.setPen(QPen(orange, h * 0.12, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(ring.left() + h * 0.1, ring.center().y() + h * 0.12),
                     QPointF(ring.right() - h * 0.1, ring.center().y() - h * 0.12));

    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(static_cast<int>(h * 0.62));
    font.setBold(true);
    font.setLetterSpacing(QFont::PercentageSpacing, 108);
    painter.setFont(font);
    painter.setPen(navy);
    const QRectF textArea(ring.right() + h * 0.2, 0, width() - ring.right() - h * 0.2, h);
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("DRAVIK"));
}

void LogoImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void LogoImage::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}
