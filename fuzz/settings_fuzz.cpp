// Setup.ini from arbitrary bytes: reading never fails, what a save writes reads back as the
// same settings, and saving at every exit cannot make the file drift for ever. The INI writer
// may tidy stray comments and blank lines of an odd file over the first saves, so the text
// only has to settle within a few.
#include "app/settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    velura::Settings settings;
    velura::ReadSettingsText(bytes, settings);
    velura::ValidateSettings(settings);

    // Each save reads back as the same settings, and the text settles.
    std::string text(bytes);
    for (int save = 0;; ++save) {
        std::string next = velura::WriteSettingsText(text, settings, settings.MaximizedWindow);
        velura::Settings back;
        velura::ReadSettingsText(next, back);
        if (!(back == settings)) {
            std::fprintf(stderr, "settings changed through save %d:\n%s\n", save + 1, next.c_str());
            std::abort();
        }
        if (save > 0 && next == text)
            break;
        if (save == 4) {
            std::fprintf(stderr, "the text keeps changing from save to save:\n%s\n", next.c_str());
            std::abort();
        }
        text = std::move(next);
    }
    return 0;
}
