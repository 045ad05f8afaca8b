// The settings record's keys, their text in Setup.ini, validation, and loading and saving the
// file in the settings folder.
#include "app/settings.h"

#include "app/ini_numbers.h"
#include "app/recent_objects.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/memory.h"

// Only the narrow-character store is used; it takes the file's bytes as they are and needs
// none of the library's wide-character converters. The parser is compiled here rather than
// taken from the shared library so that the sanitizers and the fuzzer see inside it.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <new>
#include <type_traits>

namespace velura {

namespace {

constexpr const char* SettingsFileName = "Setup.ini";

void Configure(CSimpleIniA& ini)
{
    // Bytes pass through as they are, so sections and keys the program does not know keep
    // whatever encoding they had; one value per key, written as key=value.
    ini.SetUnicode(true);
    ini.SetMultiKey(false);
    ini.SetMultiLine(false);
    ini.SetQuotes(false);
    ini.SetAllowKeyOnly(false);
    ini.SetSpaces(false);
}

// The parser takes the current section's name from a "[" line before it sees that the line
// has no "]", so the keys after such a line would land in a section whose name runs over the
// line end, and a save would write that name back as a broken header. Such lines are dropped
// before parsing: their keys stay in the section before, as with any other unreadable line.
// The text ends at its first NUL, where the parser stops anyway.
std::string TextForParser(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    std::string kept;
    kept.reserve(text.size());
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        std::string_view line = text.substr(0, end);
        constexpr std::string_view bom = "\xEF\xBB\xBF";
        if (kept.empty() && line.substr(0, bom.size()) == bom) // the parser skips it only here
            line.remove_prefix(bom.size());
        const std::size_t first = line.find_first_not_of(" \t\r\n");
        const bool unclosed = first != std::string_view::npos && line[first] == '['
                              && line.find(']', first) == std::string_view::npos;
        if (!unclosed)
            kept += line;
        const std::size_t next = std::min(text.find_first_not_of("\r\n", end), text.size());
        kept += text.substr(end, next - end);
        text.remove_prefix(next);
    }
    return kept;
}

// A text that does not load leaves an empty store rather than a half-loaded one.
void LoadOrClear(CSimpleIniA& ini, std::string_view text)
{
    const std::string clean = TextForParser(text);
    if (clean.empty())
        return;
    if (ini.LoadData(clean.data(), clean.size()) < 0)
        ini.Reset();
}

template <typename T>
void Clamp(T& value, T low, T high)
{
    if (value < low)
        value = low;
    if (value > high)
        value = high;
}

} // namespace

const std::vector<SettingsKey>& SettingsKeys()
{
    static const std::vector<SettingsKey> keys{
        {"Setup", "TxWidth", &Settings::TxWidth},
        {"Setup", "MeshTexure", &Settings::MeshTexure},
        {"Setup", "FullBright", &Settings::FullBright},
        {"Setup", "RotateX", &Settings::RotateX},
        {"Setup", "RotateY", &Settings::RotateY},
        {"Setup", "RotateZ", &Settings::RotateZ},
        {"Setup", "PreViewZoom", &Settings::PreViewZoom},
        {"Setup", "SoDir", &Settings::SoDir},
        {"Shading", "Ka", &Settings::Ka},
        {"Shading", "Kd", &Settings::Kd},
        {"Shading", "Ks", &Settings::Ks},
        {"Shading", "Kp", &Settings::Kp},
        {"Shading", "ShadingType", &Settings::ShadingType},
        {"Shading", "LightingType", &Settings::LightingType},
        {"Shading", "SelfShadow", &Settings::SelfShadow},
        {"Bake", "Type", &Settings::BakeType},
        {"Setup", "File OverWrite", &Settings::FileOverWrite},
        {"Setup", "useDirect2D", &Settings::useDirect2D},
        {"Setup", "Edit Scale Factor", &Settings::EditScaleFactor},
        {"Setup", "Edit Scale Max", &Settings::EditScaleMax},
        {"Setup", "Edit Scale Min", &Settings::EditScaleMin},
        {"Setup", "SoObjWidth", &Settings::SoObjWidth},
        {"Setup", "DepthMapWidth", &Settings::DepthMapWidth},
        {"Setup", "isLensLight", &Settings::isLensLight},
        {"Sumi", "Line", &Settings::SumiLine},
        {"Sumi", "Area", &Settings::SumiArea},
        {"Sumi", "Strength", &Settings::SumiStrength},
        {"Sumi", "Edge", &Settings::SumiEdge},
        {"Sumi", "Black", &Settings::SumiBlack},
        {"Sumi", "White", &Settings::SumiWhite},
        {"AmbientOcclusions", "Value", &Settings::AOValue},
        {"AmbientOcclusions", "Width", &Settings::AOWidth},
        {"AmbientOcclusions", "Particle", &Settings::AOParticle},
        {"Setup", "Maximized Window", &Settings::MaximizedWindow},
        {"Setup", "MemoryBudgetMB", &Settings::MemoryBudgetMB},
        {"Setup", "Live Bake", &Settings::isLiveBake},
        {"Setup", "UndoMemoryMB", &Settings::UndoMemoryMB},
    };
    return keys;
}

void ValidateSettings(Settings& s)
{
    Clamp(s.RotateX, -180.0, 180.0);
    Clamp(s.RotateY, -180.0, 180.0);
    Clamp(s.RotateZ, -180.0, 180.0);
    Clamp(s.PreViewZoom, 1.1, 1.5);
    Clamp(s.SoDir, 0, 5);
    if (s.TxWidth != 1024 && s.TxWidth != 2048)
        s.TxWidth = 512;
    Clamp(s.EditScaleFactor, 1.0, 2.0);
    Clamp(s.EditScaleMax, 1530.0, 2677.5);
    Clamp(s.EditScaleMin, 127.5, 382.5);
    Clamp(s.Ka, 0.0, 1.0);
    Clamp(s.Kd, 0.0, 1.0);
    Clamp(s.Ks, 0.0, 1.0);
    Clamp(s.Kp, 0.0, 50.0);
    Clamp(s.BakeType, 0, 1);
    Clamp(s.SoObjWidth, 128, 1024);
    // Clamped only: any width in the range is a usable depth map, 700 included.
    Clamp(s.DepthMapWidth, 512, 2048);
    Clamp(s.ShadingType, 0, 3);
    Clamp(s.LightingType, 0, 3);
    Clamp(s.SelfShadow, 0, 100);
    Clamp(s.AOValue, 0, 100);
    Clamp(s.AOWidth, 1, 100);
    Clamp(s.AOParticle, 1, 100);
    Clamp(s.SumiLine, 1.0f, 10.0f);
    Clamp(s.SumiArea, 0.0f, 1.0f);
    Clamp(s.SumiStrength, 0.0f, 1.0f);
    Clamp(s.SumiEdge, 0.0f, 1.0f);
    Clamp(s.SumiBlack, 0.0f, 1.0f);
    Clamp(s.SumiWhite, 0.0f, 1.0f);
    Clamp(s.MemoryBudgetMB, 0, 1 << 24); // up to 16 TiB; a negative budget means the default
    Clamp(s.UndoMemoryMB, 0, 1 << 20);   // 0 keeps only the last step
}

std::filesystem::path SettingsFolder() { return LocalDataFolder() / "ORBEL PROJECT" / "velura"; }

std::filesystem::path SettingsFile() { return SettingsFolder() / SettingsFileName; }

void ReadSettingsText(std::string_view iniText, Settings& settings)
{
    CSimpleIniA ini;
    Configure(ini);
    LoadOrClear(ini, iniText);
    for (const SettingsKey& key : SettingsKeys()) {
        const char* const text = ini.GetValue(key.section, key.key, nullptr);
        if (text == nullptr)
            continue;
        std::visit(
            [&](auto member) {
                auto& field = settings.*member;
                using Field = std::remove_reference_t<decltype(field)>;
                if constexpr (std::is_same_v<Field, bool>) {
                    if (const auto v = ParseIniInteger(text))
                        field = *v != 0;
                } else if constexpr (std::is_same_v<Field, std::int32_t>) {
                    if (const auto v = ParseIniInteger(text))
                        field = *v;
                } else if constexpr (std::is_same_v<Field, double>) {
                    if (const auto v = ParseIniDouble(text))
                        field = *v;
                } else {
                    static_assert(std::is_same_v<Field, float>);
                    if (const auto v = ParseIniSingle(text))
                        field = *v;
                }
            },
            key.field);
    }
    // The list's own keys only: a section that holds thousands of others costs no more.
    std::vector<std::string> recent;
    for (int i = 0; i < MaxRecentObjects; ++i)
        if (const char* const text = ini.GetValue(RecentObjectsSection, RecentObjectKey(i).c_str(), nullptr))
            recent.emplace_back(text);
    if (ini.GetSection(RecentObjectsSection) != nullptr)
        settings.RecentObjects = CleanRecentObjects(std::move(recent));
}

std::string WriteSettingsText(std::string_view existingText, const Settings& settings, bool maximized)
{
    CSimpleIniA ini;
    Configure(ini);
    LoadOrClear(ini, existingText);

    Settings stored = settings;
    stored.MaximizedWindow = maximized;
    for (const SettingsKey& key : SettingsKeys()) {
        const std::string text = std::visit(
            [&](auto member) -> std::string {
                const auto& field = stored.*member;
                using Field = std::remove_cvref_t<decltype(field)>;
                if constexpr (std::is_same_v<Field, bool>)
                    return field ? "1" : "0";
                else if constexpr (std::is_same_v<Field, std::int32_t>)
                    return std::to_string(field);
                else if constexpr (std::is_same_v<Field, double>)
                    return FormatIniDouble(field);
                else
                    return FormatIniSingle(field);
            },
            key.field);
        // An existing key keeps its place; a new one goes to the end of its section, and a
        // new section to the end of the file.
        if (ini.SetValue(key.section, key.key, text.c_str()) < 0)
            throw std::bad_alloc();
    }
    ini.Delete(RecentObjectsSection, nullptr);
    const std::vector<std::string> recent = CleanRecentObjects(stored.RecentObjects);
    for (std::size_t i = 0; i < recent.size(); ++i)
        if (ini.SetValue(RecentObjectsSection, RecentObjectKey(static_cast<int>(i)).c_str(), recent[i].c_str()) < 0)
            throw std::bad_alloc();

    std::string out;
    if (ini.Save(out, false) < 0)
        throw std::bad_alloc();
    return out;
}

std::string LoadSettings(Settings& settings, const std::filesystem::path& folder, SettingsFolderUse use)
{
    std::string problem;
    try {
        if (use == SettingsFolderUse::Create)
            EnsureFolder(folder);
    } catch (const FileError& e) {
        problem = e.what();
    }
    // Whatever is not a small regular file (missing, a folder, a FIFO, a device, too large)
    // reads as empty, so the defaults apply.
    const std::string text = ReadSmallFile(folder / SettingsFileName, MaxSettingsFileBytes).value_or(std::string());
    ReadSettingsText(text, settings);
    ValidateSettings(settings);
    return problem;
}

void ApplyMemoryBudget(const Settings& settings)
{
    SetMemoryBudgetOverride(static_cast<std::uint64_t>(std::max(settings.MemoryBudgetMB, 0)) << 20);
}

void SaveSettings(Settings& settings, const std::filesystem::path& folder, bool maximized)
{
    ValidateSettings(settings);
    const std::filesystem::path file = folder / SettingsFileName;
    try {
        EnsureFolder(folder);
    } catch (const FileError& e) {
        throw FileError(file.string(), e.reason());
    }
    const std::string existing = ReadSmallFile(file, MaxSettingsFileBytes).value_or(std::string());
    WriteFileAtomically(file, WriteSettingsText(existing, settings, maximized));
}

} // namespace velura
