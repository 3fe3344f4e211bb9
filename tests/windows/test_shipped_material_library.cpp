// The material library the build writes beside the program: it must load and
// hold exactly the defaults the program falls back to without it.
#include "material_library.h"

#include <QFile>
#include <gtest/gtest.h>

namespace aurivo {
namespace {

TEST(ShippedMaterialLibrary, LoadsAndEqualsTheDefaults) {
    const QString path = QStringLiteral(AURIVO_SHIPPED_MATERIAL_LIBRARY);
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    TMaterialLibrary loaded;
    QString error;
    ASSERT_TRUE(loaded.LoadFromFile(path, error)) << error.toStdString();
    EXPECT_TRUE(loaded == TMaterialLibrary::Defaults());
    // The same bytes as the current writer: a file left over from an older
    // build would differ here even where it still reads back the same.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), TMaterialLibrary::Defaults().Write());
}

} // namespace
} // namespace aurivo
