// The module's one entry point.
#include "qtgui/qt_parts.h"

namespace velura::qtgui {

namespace {

// Forwards each virtual call of the QtGui interface to the free function of the same name and
// keeps no state of its own, so one const object serves every caller.
class TQtGui final : public QtGui {
public:
    std::unique_ptr<QtImageDecoder> OpenDecoder(std::string_view bytes, std::string_view format) const override
    {
        // The qtgui:: prefix is needed here and in the methods below: the bare name would find the
        // member itself and recurse without end.
        return qtgui::OpenDecoder(bytes, format);
    }
    bool Encode(PlatformPixels image, std::string_view format, int quality, int descriptor, std::string* bytes,
                std::string& reason) const override
    {
        return qtgui::Encode(image, format, quality, descriptor, bytes, reason);
    }
    std::unique_ptr<QtLinePainter> OpenLinePainter(CanvasPixels target, bool premultiplied) const override
    {
        return qtgui::OpenLinePainter(target, premultiplied);
    }
    void DrawImage(CanvasPixels band, int top, CanvasConstPixels image, CanvasRectF destination,
                   float opacity) const override
    {
        qtgui::DrawImage(band, top, image, destination, opacity);
    }
};

} // namespace

} // namespace velura::qtgui

extern "C" __attribute__((visibility("default"))) const velura::QtGui* velura_qtgui(int interfaceVersion)
{
    // Made on the first call, even one whose version does not match and gets null; callers share
    // it and must not delete it.
    static const velura::qtgui::TQtGui face;
    return interfaceVersion == velura::QtGuiInterfaceVersion ? &face : nullptr;
}
