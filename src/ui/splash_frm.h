// The window shown while the program starts: a picture with the program's name, without a
// frame, centred on the screen.
#pragma once

#include <QPixmap>
#include <QSplashScreen>

namespace velura::ui {

inline constexpr int SplashWidth = 512;
inline constexpr int SplashHeight = 256;

// The splash picture, drawn rather than loaded so the program needs no image resource.
QPixmap PaintSplashPicture();

class TSplashFrm final : public QSplashScreen {
public:
    TSplashFrm();
};

} // namespace velura::ui
