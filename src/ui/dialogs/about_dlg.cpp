// The About dialog.
#include "ui/dialogs/about_dlg.h"

#include "app/actions.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadialGradient>
#include <QUrl>
#include <QVBoxLayout>

namespace velura::ui {

namespace {

// Builds the fixed-size About window in its constructor and keeps no state of its own but the
// openUrl callback. A framed panel stacks the painted icon, the centred captions, the web link and
// the version text, with the OK button below it. A click on the link goes through linkActivated to
// the callback, and OK ends the dialog through accept.
constexpr int ClientWidth = 395;
constexpr int ClientHeight = 264;
constexpr int IconSize = 64;

// The program's icon: a lit sphere, what the program paints textures for.
QPixmap PaintIcon()
{
    QPixmap icon(IconSize, IconSize);
    // A new pixmap has undefined contents; without the fill the corners around the ball could show
    // anything.
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ball(4, 4, IconSize - 8, IconSize - 8);
    // The ball is 64 - 8 = 56 wide with its centre at (32, 32). The gradient starts at (22, 20),
    // so the light seems to fall from the upper left, and its radius is 56 * 0.75 = 42.
    QRadialGradient shade(ball.center() + QPointF(-10, -12), ball.width() * 0.75);
    shade.setColorAt(0, QColor(250, 240, 220));
    shade.setColorAt(0.6, QColor(200, 150, 90));
    shade.setColorAt(1, QColor(70, 45, 30));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawEllipse(ball);
    return icon;
}

QLabel* CentredLabel(const QString& text, const char* objectName, int pointSize)
{
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(text);
    // A size of 0 keeps the default font, since setPointSize needs a value above zero.
    if (pointSize > 0) {
        QFont font = label->font();
        font.setPointSize(pointSize);
        label->setFont(font);
    }
    return label;
}

} // namespace

QString ProgramVersionText()
{
#ifdef VELURA_VERSION_QUAD
    // The macro must expand to a quoted string, as QStringLiteral takes only a literal.
    return QStringLiteral(VELURA_VERSION_QUAD);
#else
    return QStringLiteral("4.0");
#endif
}

TAboutDlg::TAboutDlg(std::function<void(const QUrl&)> openUrl, QWidget* parent)
    : QDialog(parent), openUrl_(std::move(openUrl))
{
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(QStringLiteral("Version Infomation"));
    setAccessibleName(windowTitle());
    setFixedSize(ClientWidth, ClientHeight);

    // Made without a parent; adding it to the dialog's layout below makes the dialog its owner.
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(2);

    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("Image1"));
    icon->setPixmap(PaintIcon());
    icon->setFixedSize(IconSize, IconSize);
    icon->setAccessibleName(QStringLiteral("VELURA icon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(CentredLabel(QStringLiteral("VELURA"), "Label1", 25));
    column->addWidget(CentredLabel(QStringLiteral("- Sculpted Prim / Mesh Editor -"), "Label2", 14));
    column->addWidget(CentredLabel(QStringLiteral("ORBEL PROJECT"), "Label3", 0));

    const QString site = QString::fromLatin1(MakerWebSite);
    // The address is escaped because it lands inside HTML; the single arg fills both places of %1.
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\" style=\"color: blue;\">%1</a>").arg(site.toHtmlEscaped()));
    link->setObjectName(QStringLiteral("Label4"));
    link->setAlignment(Qt::AlignCenter);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setCursor(Qt::PointingHandCursor);
    link->setAccessibleName(site);
    connect(link, &QLabel::linkActivated, this, [this](const QString& url) {
        // Calling an empty std::function throws, so without a callback a click does nothing.
        if (openUrl_)
            openUrl_(QUrl(url));
    });
    column->addWidget(link);
    column->addWidget(CentredLabel(ProgramVersionText(), "Label6", 0));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("BtOK"));
    ok->setText(QStringLiteral("OK"));
    ok->setAccessibleName(QStringLiteral("OK"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(panel, 1);
    outer->addWidget(buttons);
}

} // namespace velura::ui
