// Pictures of the windows on the sample project, for a person to look at:
// only when AURIVO_SCREENSHOT_DIR names a folder, e.g.
//   AURIVO_SCREENSHOT_DIR=/tmp/shots xvfb-run -a -s "-screen 0 1280x1024x24"
//       build/dev/bin/aurivo_views_tests --gtest_filter='Screenshots*'
#include "box_edit.h"
#include "placement.h"
#include "project_window.h"
#include "tarvo_class.h"

#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace aurivo {
namespace {

QString ShotFolder() {
    return QString::fromLocal8Bit(qgetenv("AURIVO_SCREENSHOT_DIR"));
}

TEST(Screenshots, ProjectWindowTabsAndEnclosureCreator) {
    if (ShotFolder().isEmpty()) GTEST_SKIP() << "AURIVO_SCREENSHOT_DIR not set";
    QDir().mkpath(ShotFolder());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sample.avo"));
    {
        TTarvoProject p;
        p.SetFileName(file.toStdString());
        MakeSampleProject(p, *GetTarvoClass());
        p.SaveToFile();
    }
    TfrmProject window;
    window.resize(467, 310); // its size as it opens
    ASSERT_TRUE(window.OpenProject(file));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl"));
    ASSERT_NE(pages, nullptr);
    for (int n = 0; n < pages->count(); ++n) {
        pages->setCurrentIndex(n);
        QTest::qWait(400);
        const QString name = pages->tabText(n).remove(QLatin1Char('&')).trimmed().toLower();
        EXPECT_TRUE(window.grab().save(ShotFolder() + QStringLiteral("/project-") + name +
                                       QStringLiteral(".png")));
    }
    TfrmBoxEdit creator;
    creator.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&creator));
    QTest::qWait(400);
    EXPECT_TRUE(creator.grab().save(ShotFolder() + QStringLiteral("/enclosure-creator.png")));
}

} // namespace
} // namespace aurivo
