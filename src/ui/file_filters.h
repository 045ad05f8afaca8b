// File dialog filters written as pairs of description and patterns separated by "|"
// ("PNG File|*.png|TGA File|*.tga"), turned into Qt's form ("PNG File (*.png);;TGA File (*.tga)").
#pragma once

#include <QString>

namespace velura::ui {

QString QtFileFilter(const QString& pairs);

inline const QString SourceOpenTitle = QStringLiteral("Load Source Texture");
inline const QString SourceOpenFilter = QStringLiteral(
    "All File|*.tga;*.bmp;*.jpg;*.png;*.psd|BMP File|*.bmp|TGA File|*.tga|JPEG File|*.jpg|PNG File|*.png|"
    "Photoshop PSD File|*.psd");

} // namespace velura::ui
