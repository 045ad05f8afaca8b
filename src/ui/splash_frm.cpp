// The start-up splash and its picture.
#include "ui/splash_frm.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

namespace velura::ui {

// Paints back to front: the gradient ground, the ball, then the two lines of text. A QPixmap needs
// the application object, so call this only once that exists.
QPixmap PaintSplashPicture()
{
    // A new pixmap holds undefined pixels; the gradient below must cover the whole rectangle.
    QPixmap picture(SplashWidth, SplashHeight);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient sky(0, 0, 0, SplashHeight);
    sky.setColorAt(0, QColor(28, 36, 58));
    sky.setColorAt(1, QColor(70, 88, 128));
    painter.fillRect(picture.rect(), sky);

    // A lit sphere on the left hints at what the program works on.
    const QRectF ball(40, 48, 160, 160);
    // The light sits up and left of the middle: the ball's centre is (120, 128), so the gradient
    // starts at (90, 93) with a radius of 120.
    QRadialGradient shade(ball.center() + QPointF(-30, -35), ball.width() * 0.75);
    shade.setColorAt(0, QColor(250, 240, 220));
    shade.setColorAt(0.6, QColor(200, 150, 90));
    shade.setColorAt(1, QColor(70, 45, 30));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawEllipse(ball);

    painter.setPen(QColor(245, 245, 250));
    QFont title(painter.font());
    title.setPixelSize(52);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    painter.setFont(title);
    painter.drawText(QRectF(220, 60, 280, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VELURA"));

    // The painter still carries the title font here, so its bold face and its letter spacing of 3
    // have to be undone.
    QFont subtitle(painter.font());
    subtitle.setPixelSize(20);
    subtitle.setBold(false);
    subtitle.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    painter.setFont(subtitle);
    painter.setPen(QColor(210, 220, 240));
    painter.drawText(QRectF(222, 140, 280, 40), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Sculpted Prim / Mesh Editor"));
    // Painting ends before the pixmap is handed out, as a pixmap must not be copied under an
    // active painter.
    painter.end();
    return picture;
}

TSplashFrm::TSplashFrm() : QSplashScreen(PaintSplashPicture(), Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SplashFrm"));
}

} // namespace velura::ui
