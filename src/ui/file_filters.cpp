// Conversion of "|"-separated dialog filters.
#include "ui/file_filters.h"

#include <QStringList>

namespace velura::ui {

// Takes the parts two at a time, dropping a description left without patterns, and puts blanks for
// semicolons: "*.tga;*.bmp" becomes "(*.tga *.bmp)".
QString QtFileFilter(const QString& pairs)
{
    const QStringList parts = pairs.split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters.join(";;");
}

} // namespace velura::ui
