// Bytes onto standard output and standard error.
#include "cli/output.h"

#include "cli/arguments.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velura::cli {

// Text of each accepted type ends in this one fwrite, which goes by length, so a view needs no
// closing zero.
Output& Output::operator<<(std::string_view bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    return *this;
}

Output& Output::operator<<(const QString& text) { return *this << ArgumentBytes(text); }

void PrintJson(Output& out, const QJsonObject& object)
{
    // Named so that the bytes outlive the view onto them.
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Indented);
    out << std::string_view(json.constData(), static_cast<std::size_t>(json.size()));
}

} // namespace velura::cli
