// File dialog filters written as pairs of description and patterns separated by "|"
// ("PNG File|*.png|TGA File|*.tga"), turned into Qt's form ("PNG File (*.png);;TGA File (*.tga)");
// and the title and filter of each command's dialog.
#pragma once

#include <QString>

namespace velura::ui {

QString QtFileFilter(const QString& pairs);

inline const QString ObjectOpenTitle = QStringLiteral("Load Object File / Sculpted Prim File");
inline const QString ObjectOpenFilter =
    QStringLiteral("All File|*.tga;*.bmp;*.jpg;*.png;*.obj;*.dae|BMP File|*.bmp|TGA File|*.tga|JPEG File|*.jpg|"
                   "PNG File|*.png|OBJ File|*.obj|ORBEL Collada File|*.dae");

inline const QString TextureOpenTitle = QStringLiteral("Load Texture");
inline const QString TextureOpenFilter = QStringLiteral(
    "All File|*.tga;*.bmp;*.jpg;*.png;*.psd|BMP File|*.bmp|TGA File|*.tga|JPEG File|*.jpg|PNG File|*.png|"
    "Photoshop PSD File|*.psd");

inline const QString TextureSaveTitle = QStringLiteral("Save Texture");
inline const QString TextureSaveFilter = QStringLiteral("PNG File|*.png|TGA File|*.tga|PSD File|*.psd");

inline const QString SourceOpenTitle = QStringLiteral("Load Source Texture");
inline const QString SourceOpenFilter = QStringLiteral(
    "All File|*.tga;*.bmp;*.jpg;*.png;*.psd|BMP File|*.bmp|TGA File|*.tga|JPEG File|*.jpg|PNG File|*.png|"
    "Photoshop PSD File|*.psd");

inline const QString SourceSaveTitle = QStringLiteral("Save Source Texture");
inline const QString SourceSaveFilter = QStringLiteral("PNG File|*.png|TGA File|*.tga");

} // namespace velura::ui
