// The command line's bytes as text the option parser can hold, and back, without loss. A
// file name need not be UTF-8: a byte that is not part of a UTF-8 sequence is held as one
// lone surrogate (U+DC80 to U+DCFF), which no UTF-8 text can produce, and turns back into
// that byte. So a name the user gave reaches the file system, and the messages, unchanged.
#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velura::cli {

QString ArgumentText(std::string_view bytes);
std::string ArgumentBytes(const QString& text);
QStringList ArgumentTexts(const std::vector<std::string>& arguments);
// A file named on the command line: its bytes, as given.
inline std::filesystem::path ArgumentPath(const QString& text) { return std::filesystem::path(ArgumentBytes(text)); }

} // namespace velura::cli
