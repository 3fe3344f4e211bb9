// The program's own files read from outside: a pipe is refused at once, any
// number in the configuration stays a usable rectangle, and a skin name never
// leaves the skin folders.
#include "color_palette.h"
#include "configuration.h"
#include "material_library.h"
#include "skins.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace aurivo {
namespace {

// Opening a FIFO for reading blocks until some writer opens it. Each loader must therefore see the
// pipe and report "is a pipe" instead of hanging.
TEST(OutsideFiles, PipesAreRefusedWithoutWaiting) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QString error;
    Configuration config;
    config.Load(pipe, error);
    EXPECT_TRUE(error.contains(QStringLiteral("is a pipe"))) << error.toStdString();
    ColorTableArray table{};
    EXPECT_FALSE(LoadColorMap(pipe, table, error, 0));
    EXPECT_TRUE(error.contains(QStringLiteral("is a pipe"))) << error.toStdString();
    TMaterialLibrary library = TMaterialLibrary::Defaults();
    EXPECT_FALSE(library.LoadFromFile(pipe, error));
    EXPECT_TRUE(error.contains(QStringLiteral("is a pipe"))) << error.toStdString();
}

TEST(OutsideFiles, AnyWindowPositionStaysAUsableRectangle) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.config"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Left and Width are both INT_MAX, so Left + Width overflows an int. Top is INT_MIN and Height
    // is negative. The skin name climbs out with "..".
    f.write("<?xml version=\"1.0\"?><config><position><Left>2147483647</Left>"
            "<Top>-2147483648</Top><Width>2147483647</Width><Height>-5</Height></position>"
            "<theme><Name>../../etc/evil</Name></theme><recent/></config>");
    f.close();
    QString error;
    Configuration config;
    const Configuration::Settings s = config.Load(path, error);
    ASSERT_TRUE(s.hasGeometry) << error.toStdString();
    EXPECT_TRUE(s.geometry.isValid());
    // A right edge past the left shows the sum did not wrap.
    EXPECT_GT(s.geometry.right(), s.geometry.left()); // no overflow
    // Neither the name from the file nor a relative path into Skins is applied.
    EXPECT_FALSE(ApplySkin(s.skin));
    EXPECT_FALSE(ApplySkin(QStringLiteral("../Skins/x")));
}

} // namespace
} // namespace aurivo
