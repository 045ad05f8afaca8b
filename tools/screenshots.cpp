// Makes the README's pictures on a display (a virtual one in scripts/screenshots): the window
// with the default sphere baked from the front and the back, and the texture that bake made.
#include "app/workspace.h"
#include "bake/worker.h"
#include "ui/application.h"
#include "ui/main_frm.h"
#include "ui/window_commands.h"

#include <QColor>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// A painted source: bands of colour under a checker, with a ring, so the bake shows on the
// sphere where each side's picture lands.
QImage SourcePicture(QColor from, QColor to)
{
    QImage picture(256, 256, QImage::Format_ARGB32);
    QPainter p(&picture);
    QLinearGradient bands(0, 0, 256, 256);
    bands.setColorAt(0, from);
    bands.setColorAt(1, to);
    p.fillRect(picture.rect(), bands);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    for (int y = 0; y < 8; ++y)
        for (int x = (y % 2); x < 8; x += 2)
            p.drawRect(x * 32, y * 32, 32, 32);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(30, 20, 10), 10));
    p.drawEllipse(QPointF(128, 128), 70, 70);
    return picture;
}

void Wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: velura-screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    const fs::path out(argv[1]);
    velura::ui::TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velura"));
    try {
        fs::create_directories(out);
        velura::StartParallelWorkers();
        velura::ui::TMainFrm frm;
        app.AttachMessageSink(&frm);
        frm.show();
        Wait(300);

        velura::Workspace& ws = frm.ws();
        ws.Settings.FileOverWrite = true;
        ws.SetTextureSize(512);
        const struct {
            int side;
            const char* name;
            QColor from, to;
        } sources[] = {{3, "back.png", QColor(40, 110, 200), QColor(90, 200, 160)},
                       {0, "front.png", QColor(230, 90, 40), QColor(250, 210, 60)}};
        for (const auto& s : sources) {
            const fs::path file = out / s.name;
            if (!SourcePicture(s.from, s.to).save(QString::fromStdString(file.string())))
                throw std::runtime_error(file.string() + ": the source picture could not be written");
            ws.SelectSide(s.side);
            const bool loaded = ws.LoadSourceFile(file);
            fs::remove(file);
            if (!loaded)
                throw std::runtime_error(file.string() + ": the source picture could not be read");
            // As Ctrl+B does: the idle pass keeps off the textures while the bake writes them.
            frm.Commands().BakeClick();
            if (!ws.Textures[0].Tx[static_cast<std::size_t>(s.side)].isVisible)
                throw std::runtime_error("the bake from side " + std::to_string(s.side) + " failed");
        }
        Wait(1500); // the idle passes put the textures on the preview and redraw

        const fs::path window = out / "window.png";
        if (!frm.grab().save(QString::fromStdString(window.string())))
            throw std::runtime_error(window.string() + ": the screenshot could not be written");
        ws.SaveTextures(out / "texture.png");
        std::printf("%s\n%s\n", window.c_str(), (out / "texture.png").c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velura-screenshots: %s\n", e.what());
        return 1;
    }
    return 0;
}
