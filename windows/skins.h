// Skins: Qt styles and style sheets (*.qss) from the "Skins" folders; the
// built-in default keeps its traditional name.
#pragma once

#include <QString>
#include <QStringList>

namespace aurivo {

inline const QString kDefaultSkin = QStringLiteral("Beijing Ext");
inline constexpr int kSkinsPerColumn = 20;

// Sorted names: the built-in default, the platform's styles and the style
// sheets found in the Skins folders.
QStringList SkinNames();
// Applies a skin by name; false (and nothing changes) for an unknown name.
bool ApplySkin(const QString& name);
// The menu column of the item at index (a new column every 20 items).
inline int SkinColumn(int index) {
    return index / kSkinsPerColumn;
}

} // namespace aurivo
