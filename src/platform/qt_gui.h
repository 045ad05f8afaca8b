// The parts of the platform that run on Qt's GUI library: its painter for the canvas, and its
// image readers and writers for the formats the program's own codecs leave to it. They live in
// a module of their own (velura_qtgui) that is loaded the first time one of them is needed, so
// that a program which never draws with Qt's painter nor reads a JPEG starts without the GUI
// library and the thirty libraries below it.
//
// The module holds no state of the platform: the memory budget, the fast PNG path and every
// decision about what to refuse stay on the program's side; the module only runs Qt.
#pragma once

#include "platform/canvas.h"
#include "platform/image_codecs.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velura {

// Raised whenever the interface below changes: a module of another build is refused.
inline constexpr int QtGuiInterfaceVersion = 1;

// What Qt's reader says of an image before it decodes anything.
struct QtImageFacts {
    bool sizeKnown = false;
    int width = 0, height = 0;
    // It decodes into ARGB words as the program keeps them (ARGB32, or RGB32 with 0xFF in the
    // alpha bits), so it can decode straight into the caller's words.
    bool programLayout = false;
    int bitsPerPixel = 32; // of the image it decodes into
    bool transformed = false; // it turns the image upright as the file's EXIF data says
};

struct QtDecoded {
    enum class Result { Done, Failed, TooLarge };
    Result result = Result::Failed;
    int width = 0, height = 0; // Done: the image's size; TooLarge: the size that was refused
    std::string reason;        // Failed: the codec's reason, with what it logged on the way
};

// One image being read from bytes that outlive it, on one thread. While it lives, what Qt's
// codecs log on that thread becomes part of its reasons instead of reaching standard error.
class QtImageDecoder {
public:
    virtual ~QtImageDecoder() = default;
    virtual QtImageFacts Facts() = 0;
    // Decodes the image: straight into words from allocate when the facts give its size and
    // the program's layout, else into an image of the codec's own that is then converted into
    // words from allocate, strip by strip. An image larger than the program's limits is
    // refused before its words are asked for. allocate's exceptions, and std::bad_alloc when a
    // conversion runs out of memory, pass through.
    virtual QtDecoded Read(const PixelAllocator& allocate) = 0;
};

// Lines drawn with Qt's raster painter into a buffer, without smoothing.
class QtLinePainter {
public:
    virtual ~QtLinePainter() = default;
    // Canvas::DrawLine's line (a line without length is its cap's square).
    virtual void Line(CanvasPointF from, CanvasPointF to, float thickness, std::uint32_t argb) = 0;
};

class QtGui {
public:
    virtual std::unique_ptr<QtImageDecoder> OpenDecoder(std::string_view bytes, std::string_view format) const = 0;
    // Encodes the image in the format ("jpeg", "bmp", "png") with Qt's writer, into bytes when
    // descriptor is below 0, else into that open file (left open). False with the reason when
    // the codec or the file fails; for a file, the system's reason when it has one.
    virtual bool Encode(PlatformPixels image, std::string_view format, int quality, int descriptor,
                        std::string* bytes, std::string& reason) const = 0;
    // A painter on the buffer, which it reads as premultiplied words or as straight ones.
    virtual std::unique_ptr<QtLinePainter> OpenLinePainter(CanvasPixels target, bool premultiplied) const = 0;
    // Canvas::DrawImageBand's drawing, into band: the rows of the canvas from row top on.
    virtual void DrawImage(CanvasPixels band, int top, CanvasConstPixels image, CanvasRectF destination,
                           float opacity) const = 0;

protected:
    ~QtGui() = default;
};

// The module, loaded on the first call from the folder of the running program, else from
// where the build made it. Throws std::runtime_error "cannot load FILE: REASON" when it
// cannot be loaded; later calls try no more and throw the same.
const QtGui& LoadedQtGui();

// Loads the module from the first of the candidates that exists, or tries the first when none
// does: what LoadedQtGui does once. Throws as LoadedQtGui.
const QtGui& LoadQtGui(const std::vector<std::filesystem::path>& candidates);

// The module file's name, and its one entry point: the interface when the module was built
// for this version of it, else null.
inline constexpr const char* QtGuiModuleName = "libvelura_qtgui.so";
inline constexpr const char* QtGuiEntryPoint = "velura_qtgui";
extern "C" {
using QtGuiEntry = const QtGui* (*)(int interfaceVersion);
}

} // namespace velura
