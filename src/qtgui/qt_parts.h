// The module's parts, which its entry point hands out as one QtGui.
#pragma once

#include "platform/qt_gui.h"

namespace velura::qtgui {

std::unique_ptr<QtImageDecoder> OpenDecoder(std::string_view bytes, std::string_view format);
bool Encode(PlatformPixels image, std::string_view format, int quality, int descriptor, std::string* bytes,
            std::string& reason);
std::unique_ptr<QtLinePainter> OpenLinePainter(CanvasPixels target, bool premultiplied);
void DrawImage(CanvasPixels band, int top, CanvasConstPixels image, CanvasRectF destination, float opacity);

} // namespace velura::qtgui
