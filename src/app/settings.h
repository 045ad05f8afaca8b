// All persistent settings, their file Setup.ini, and their validation.
// The file lies in <local data folder>/ORBEL PROJECT/velura/; the command line reads and
// writes the same file as the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velura {

struct Settings {
    std::int32_t TxWidth = 512;
    bool MeshTexure = true;
    bool FullBright = true;
    double RotateX = 0;
    double RotateY = 0;
    double RotateZ = 0;
    double PreViewZoom = 1.02;
    std::int32_t SoDir = 0;
    double Ka = 0.9;
    double Kd = 0.3;
    double Ks = 0.1;
    double Kp = 0;
    std::int32_t ShadingType = 2;
    std::int32_t LightingType = 1;
    std::int32_t SelfShadow = 100;
    std::int32_t BakeType = 0;
    bool FileOverWrite = false;
    bool useDirect2D = false;
    double EditScaleFactor = 1.15;
    double EditScaleMax = 2040;
    double EditScaleMin = 127.5;
    std::int32_t SoObjWidth = 128;
    std::int32_t DepthMapWidth = 1024;
    bool isLensLight = false;
    float SumiLine = 1.0f;
    float SumiArea = 0.5f;
    float SumiStrength = 0.5f;
    float SumiEdge = 0.75f;
    float SumiBlack = 0.8f;
    float SumiWhite = 1.0f;
    std::int32_t AOValue = 0;
    std::int32_t AOWidth = 25;
    std::int32_t AOParticle = 25;
    bool MaximizedWindow = false;
    // The most memory, in MiB, a model or image file may make the program take; 0 leaves it
    // to what the machine has free.
    std::int32_t MemoryBudgetMB = 0;
    // Texture "Live Bake": the preview shows the bake while the source is placed.
    bool isLiveBake = true;
    // The most memory, in MiB, the undo history keeps; the oldest steps go beyond it.
    std::int32_t UndoMemoryMB = 512;
    // File "Recent Objects": the model files opened last, newest first, at most eight.
    std::vector<std::string> RecentObjects;

    friend bool operator==(const Settings&, const Settings&) = default;
};

// One key of the file, in the order the keys are read and written.
struct SettingsKey {
    const char* section;
    const char* key;
    std::variant<std::int32_t Settings::*, bool Settings::*, double Settings::*, float Settings::*> field;
};
const std::vector<SettingsKey>& SettingsKeys();

// Clamps every field into its range.
void ValidateSettings(Settings& settings);

// <local data folder>/ORBEL PROJECT/velura
std::filesystem::path SettingsFolder();
std::filesystem::path SettingsFile(); // SettingsFolder() / "Setup.ini"

// A Setup.ini larger than this is not a settings file and reads as empty.
inline constexpr std::size_t MaxSettingsFileBytes = std::size_t{1} << 20;

// Reads every key from INI text, each with the field's current value as its default; a key
// that is missing or cannot be read as its type keeps the current value. No validation.
void ReadSettingsText(std::string_view iniText, Settings& settings);
// The INI text to store: existingText with every key set from settings (Maximized Window
// from maximized); keys and sections the program does not know stay as they were.
std::string WriteSettingsText(std::string_view existingText, const Settings& settings, bool maximized);

// Whether reading the settings makes their folder: the window does, as it writes them at
// its end; the command line, which never writes them, reads what is there and makes nothing.
enum class SettingsFolderUse { Create, ReadOnly };

// Creates the folder (unless ReadOnly), reads Setup.ini there (missing, unreadable or over
// the size limit reads as empty) and validates. Never throws for the file; a folder that
// cannot be created is reported through the returned text (empty when all went well).
std::string LoadSettings(Settings& settings, const std::filesystem::path& folder,
                         SettingsFolderUse use = SettingsFolderUse::Create);
// Validates, creates the folder and writes Setup.ini through a temporary file.
// Throws FileError naming the file and the reason; the previous file then stays intact.
void SaveSettings(Settings& settings, const std::filesystem::path& folder, bool maximized);

// Puts MemoryBudgetMB in force as the budget every reader weighs a file against (0: what the
// machine has free, less a margin). Called wherever the settings are read before files are.
void ApplyMemoryBudget(const Settings& settings);

} // namespace velura
