// velura-cli settings.
#include "cli/settings_command.h"

#include "app/settings.h"
#include "cli/command_options.h"

#include <QCommandLineParser>
#include <QJsonObject>

#include <charconv>
#include <filesystem>

namespace velura::cli {

void AddSettingsOptions(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(QStringList{"json"}, "Print one JSON object."));
}

namespace {

// A single-precision setting as the decimal a person would write, not its double expansion.
double FloatAsDecimal(float value)
{
    // std::to_chars without a format writes the shortest digits that read back as the same float.
    // So 0.1f becomes "0.1" and then the double 0.1, where a plain cast would give
    // 0.10000000149011612. No float's shortest form fills 32 characters, so the error codes go
    // unread.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    double d = 0;
    std::from_chars(buffer, end, d);
    return d;
}

QJsonValue SettingJson(const Settings& s, const SettingsKey& key)
{
    // The key holds a pointer to a member of Settings as a variant, and the visit picks the branch
    // by the member's type at compile time. Whole numbers go to JSON as doubles, which hold every
    // 32-bit value exactly.
    return std::visit(
        [&](auto member) -> QJsonValue {
            const auto value = s.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, float>)
                return FloatAsDecimal(value);
            else if constexpr (std::is_same_v<T, bool>)
                return value;
            else
                return static_cast<double>(value);
        },
        key.field);
}

QString SettingText(const Settings& s, const SettingsKey& key)
{
    // The text is made from the JSON value, so both forms of output carry the same number. A bool
    // is written as 1 or 0 here and as true or false in JSON.
    const QJsonValue v = SettingJson(s, key);
    if (v.isBool())
        return v.toBool() ? "1" : "0";
    return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
}

QString KeyName(const SettingsKey& key) { return QStringLiteral("%1/%2").arg(key.section, key.key); }

} // namespace

int RunSettings(CommandIo& io)
{
    if (!io.parser.positionalArguments().isEmpty())
        return Refuse(io, "unexpected argument " + io.parser.positionalArguments().front());
    Settings settings;
    const std::filesystem::path folder = SettingsFolder();
    const std::string problem = LoadSettings(settings, folder, SettingsFolderUse::ReadOnly);
    // A problem is said on standard error and the listing goes on with the settings as the load
    // left them; the command still returns Ok.
    if (!problem.empty())
        io.err << io.prefix << OneLine(problem) << "\n";
    const std::filesystem::path file = folder / "Setup.ini";
    if (io.parser.isSet("json")) {
        QJsonObject values;
        for (const SettingsKey& key : SettingsKeys())
            values.insert(KeyName(key), SettingJson(settings, key));
        PrintJson(io.out, QJsonObject{{"path", QString::fromStdString(file.string())}, {"settings", values}});
    } else {
        io.out << "path: " << file << "\n";
        for (const SettingsKey& key : SettingsKeys())
            io.out << KeyName(key) << "=" << SettingText(settings, key) << "\n";
    }
    return Ok;
}

} // namespace velura::cli
