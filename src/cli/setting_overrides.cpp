// Parsing and applying --set.
#include "cli/setting_overrides.h"

#include "app/ini_numbers.h"
#include "cli/arguments.h"

#include <QCommandLineParser>
#include <QLocale>

#include <string>

namespace velura::cli {

namespace {

// Parses SECTION/KEY=VALUE overrides and writes them into a Settings. Each key found in the
// SettingsKeys table holds a pointer to a Settings member, and the type of that member picks the
// parser. ApplySettingOverrides visits the same pointer later, so the stored value must have
// exactly the member's type. Ranges are left to ValidateSettings when the values are applied.
const SettingsKey* FindKey(const QString& name)
{
    for (const SettingsKey& key : SettingsKeys())
        if (name.compare(QStringLiteral("%1/%2").arg(key.section, key.key), Qt::CaseInsensitive) == 0)
            return &key;
    return nullptr;
}

QString KeyName(const SettingsKey& key) { return QStringLiteral("%1/%2").arg(key.section, key.key); }

template <class T>
QString ValueText(T value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value ? "1" : "0";
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return QString::number(value);
    else
        return QString::number(static_cast<double>(value), 'g', QLocale::FloatingPointShortest);
}

} // namespace

void AddSetOption(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(QStringList{"set"},
                                        "Override one setting for this run, by the name `velura-cli settings` "
                                        "prints (Shading/Ka=0.5); may be given several times.",
                                        "SECTION/KEY=VALUE"));
}

bool ReadSettingOverrides(CommandIo& io, std::vector<SettingOverride>& overrides)
{
    // Replaces what the caller had in the list; after a refusal it still holds the overrides read
    // before the bad one.
    overrides.clear();
    for (const QString& given : io.parser.values("set")) {
        const qsizetype eq = given.indexOf('=');
        // Refuses both a missing '=' (-1) and an empty name (0). The split is at the first '=':
        // "Shading/Ka=0.5" has it at 10, giving Shading/Ka and 0.5.
        if (eq <= 0) {
            Refuse(io, "--set takes SECTION/KEY=VALUE: " + given);
            return false;
        }
        const QString name = given.left(eq).trimmed();
        const QString text = given.mid(eq + 1);
        const SettingsKey* key = FindKey(name);
        if (!key) {
            Refuse(io, "--set: no setting " + name + "; velura-cli settings lists them");
            return false;
        }
        const std::string bytes = ArgumentBytes(text);
        std::optional<SettingOverride> parsed;
        // The lambda is instantiated for each member type the key can hold. It cannot return from
        // the function around it, so a failed parse shows as parsed staying empty.
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(Settings{}.*member)>;
                if constexpr (std::is_same_v<T, bool>) {
                    // An integer such as 2 parses but is no flag, so it is refused like malformed
                    // text.
                    if (const auto v = ParseIniInteger(bytes); v && (*v == 0 || *v == 1))
                        parsed = SettingOverride{key, *v != 0, text};
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    if (const auto v = ParseIniInteger(bytes))
                        parsed = SettingOverride{key, *v, text};
                } else if constexpr (std::is_same_v<T, double>) {
                    if (const auto v = ParseIniDouble(bytes))
                        parsed = SettingOverride{key, *v, text};
                } else {
                    if (const auto v = ParseIniSingle(bytes))
                        parsed = SettingOverride{key, *v, text};
                }
            },
            key->field);
        if (!parsed) {
            const bool whole = std::holds_alternative<std::int32_t Settings::*>(key->field);
            const bool flag = std::holds_alternative<bool Settings::*>(key->field);
            Refuse(io, "--set " + KeyName(*key) + " takes " +
                           (flag ? "0 or 1" : (whole ? "a whole number" : "a number")) + ": " + text);
            return false;
        }
        overrides.push_back(*parsed);
    }
    return true;
}

void ApplySettingOverrides(CommandIo& io, Settings& settings, const std::vector<SettingOverride>& overrides)
{
    for (const SettingOverride& o : overrides) {
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(settings.*member)>;
                // std::get throws if the stored type differs from T, so the branches in
                // ReadSettingOverrides must keep storing the member's own type.
                const T wanted = std::get<T>(o.value);
                settings.*member = wanted;
                // Validating after each override, not once at the end, lets the comparison below
                // tie a changed value to the override that gave it. The change is only reported,
                // and the run goes on with the adjusted value.
                ValidateSettings(settings);
                if (!(settings.*member == wanted))
                    io.err << io.prefix << KeyName(*o.key) << "=" << o.text << " is out of its range; "
                           << ValueText(settings.*member) << " is used\n";
            },
            o.key->field);
    }
}

} // namespace velura::cli
