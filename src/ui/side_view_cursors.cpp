// The cursor pictures, drawn in code at 32x32: black strokes on a white rim, so that each
// shows on the white ground and on the grey silhouette alike.
#include "ui/side_view_cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>

#include <cstring>
#include <map>

namespace velura::ui {

namespace {

constexpr int Size = 32;
constexpr QPointF Centre(Size / 2.0, Size / 2.0);

// Paints the path filled white with a black outline, over a wider white rim.
void Stroke(QPainter& p, const QPainterPath& path)
{
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(path);
}

// A double-headed arrow through the centre, horizontal, turned by degrees.
QPainterPath DoubleArrow(double degrees, double reach)
{
    QPainterPath path;
    const double head = 5, shaft = 1.5;
    path.moveTo(-reach, 0);
    path.lineTo(-reach + head, -head);
    path.lineTo(-reach + head, -shaft);
    path.lineTo(reach - head, -shaft);
    path.lineTo(reach - head, -head);
    path.lineTo(reach, 0);
    path.lineTo(reach - head, head);
    path.lineTo(reach - head, shaft);
    path.lineTo(-reach + head, shaft);
    path.lineTo(-reach + head, head);
    path.closeSubpath();
    QTransform t;
    t.translate(Centre.x(), Centre.y());
    t.rotate(degrees);
    return t.map(path);
}

QPainterPath Hand(bool open)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(QRectF(8, 14, 16, 13), 4, 4); // the palm
    for (int f = 0; f < 4; ++f) {
        const double x = 8.5 + f * 4;
        if (open)
            path.addRoundedRect(QRectF(x, 4 + (f == 0 || f == 3 ? 3 : 0), 3.4, 12), 1.7, 1.7);
        else
            path.addRoundedRect(QRectF(x, 11, 3.4, 6), 1.7, 1.7);
    }
    if (open)
        path.addRoundedRect(QRectF(3, 15, 8, 3.4), 1.7, 1.7); // the thumb, out
    else
        path.addRoundedRect(QRectF(6, 16, 5, 3.4), 1.7, 1.7); // folded
    return path.simplified();
}

QCursor Drawn(const QPainterPath& path)
{
    QPixmap picture(Size, Size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, true);
    Stroke(p, path);
    p.end();
    return QCursor(picture, Size / 2, Size / 2);
}

QCursor Make(TCursorKind kind)
{
    using K = TCursorKind;
    switch (kind) {
    case K::HandOpen: return Drawn(Hand(true));
    case K::HandClosed: return Drawn(Hand(false));
    case K::CrEW: return Drawn(DoubleArrow(0, 13));
    case K::CrNS: return Drawn(DoubleArrow(90, 13));
    case K::CrNWSE: return Drawn(DoubleArrow(45, 12));
    case K::CrNESW: return Drawn(DoubleArrow(-45, 12));
    case K::CrAll: {
        QPainterPath path = DoubleArrow(0, 14).united(DoubleArrow(90, 14));
        return Drawn(path);
    }
    // Shown by no part of this program; kept so the set is whole.
    case K::RoTurn: return QCursor(Qt::CrossCursor);
    case K::RoNWSE:
    case K::BtNWSE: return QCursor(Qt::SizeFDiagCursor);
    case K::RoNESW:
    case K::BtNESW: return QCursor(Qt::SizeBDiagCursor);
    case K::RoNS:
    case K::BtNS: return QCursor(Qt::SizeVerCursor);
    case K::RoEW:
    case K::BtEW: return QCursor(Qt::SizeHorCursor);
    case K::ArrowW:
    case K::ArrowB: break;
    }
    return QCursor(Qt::ArrowCursor);
}

} // namespace

const std::array<TCursorEntry, 18>& CursorSet()
{
    using K = TCursorKind;
    static constexpr std::array<TCursorEntry, 18> set{{
        {1, "ARROWW", K::ArrowW},  {2, "ARROWB", K::ArrowB},  {3, "ROTURN", K::RoTurn},  {4, "RONWSE", K::RoNWSE},
        {5, "RONESW", K::RoNESW},  {6, "HANDO", K::HandOpen}, {7, "HANDC", K::HandClosed}, {8, "RONS", K::RoNS},
        {9, "ROEW", K::RoEW},      {10, "BTNWSE", K::BtNWSE}, {11, "BTNESW", K::BtNESW}, {12, "BTNS", K::BtNS},
        {13, "BTEW", K::BtEW},     {14, "CRALL", K::CrAll},   {15, "CRNWSE", K::CrNWSE}, {16, "CRNESW", K::CrNESW},
        {17, "CRNS", K::CrNS},     {18, "CREW", K::CrEW},
    }};
    return set;
}

const QCursor& CursorOf(TCursorKind kind)
{
    // Kept to the end of the process and never destroyed: a pixmap must not outlive the
    // application object, which static destructors would make it do.
    static const auto* cursors = [] {
        auto* made = new std::map<TCursorKind, QCursor>;
        for (const TCursorEntry& e : CursorSet())
            made->emplace(e.kind, Make(e.kind));
        return made;
    }();
    const auto it = cursors->find(kind);
    return it != cursors->end() ? it->second : cursors->at(TCursorKind::ArrowW);
}

const QCursor& CursorOfResource(const char* resource)
{
    for (const TCursorEntry& e : CursorSet())
        if (resource && std::strcmp(e.resource, resource) == 0)
            return CursorOf(e.kind);
    return CursorOf(TCursorKind::ArrowW);
}

} // namespace velura::ui
