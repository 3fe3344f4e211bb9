// The enclosure creator on the shipped sample as a user meets it: a baffle
// taller than the room is refused with its sizes; one that fits replaces the
// enclosure, clears the results computed with the old one once the user
// agrees, and reaches the disk only with the project's Save.
#include "gui_session.h"
#include "main_window.h"
#include "project_window.h"
#include "tarvo_project.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace aurivo {
namespace {

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Presses OK once the handler has returned, so the boxes OK opens are
// answered by the session.
void PressOk(QDialog& dialog) {
    QTimer::singleShot(0, &dialog, [&dialog] {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
    });
}

// A baffle 40 cells high, which the sample's room of 50 holds.
void FittingBaffle(QDialog& dialog) {
    dialog.findChild<QSpinBox*>(QStringLiteral("edBfH"))->setValue(40);
    dialog.findChild<QSpinBox*>(QStringLiteral("edBfY"))->setValue(30);
    PressOk(dialog);
}

TEST(EnclosureCreatorSession, NothingReachesTheDiskBeforeTheProjectIsSaved) {
    GuiSession s;
    const QString file = s.CopyExample(QStringLiteral("sample"), QStringLiteral("sample.avo"));
    ASSERT_FALSE(file.isEmpty());
    const QString folder = QFileInfo(file).dir().filePath(QStringLiteral("sample"));
    const QString boxFile = QDir(folder).filePath(QStringLiteral("box.bmp"));
    const QString driverFile = QDir(folder).filePath(QStringLiteral("driver.bmp"));
    const QByteArray project = FileBytes(file), box = FileBytes(boxFile),
                     driver = FileBytes(driverFile);
    ASSERT_FALSE(box.isEmpty());

    s.Start({file});
    TfrmProject* w = s.Project();
    ASSERT_NE(w, nullptr);
    // A few results computed with the sample's own baffle.
    s.Click(w, QStringLiteral("btnCalc"));
    ASSERT_TRUE(GuiSession::WaitFor([&] { return w->Project().Data.Count() >= 2; }, 300000));
    s.Click(w, QStringLiteral("btnStop"));
    ASSERT_TRUE(s.WaitFinished(w));
    ASSERT_GE(w->Project().Data.Count(), 2);

    // The design baffle is 80 cells high in a room of 50: refused, the dialog
    // stays open; 40 cells fit, and the results of the old baffle go.
    s.OnDialog(PressOk);
    s.OnDialog(FittingBaffle);
    s.Answer(QMessageBox::Ok);
    s.Answer(QMessageBox::Yes);
    s.Menu(QStringLiteral("Enclosure Creator"));
    ASSERT_EQ(s.Messages().size(), 2) << s.Messages().join('|').toStdString();
    EXPECT_TRUE(s.Messages()[0].contains(QStringLiteral("2 x 41 x 80 cells")))
        << s.Messages()[0].toStdString();
    EXPECT_TRUE(s.Messages()[0].contains(QStringLiteral("grid of 70 x 60 x 50 cells")))
        << s.Messages()[0].toStdString();
    EXPECT_TRUE(s.Messages()[1].contains(QStringLiteral("results were computed")));
    const TEnclosure& enclosure = w->Project().Enclosure;
    ASSERT_EQ(enclosure.LayerCount(), 3);
    EXPECT_EQ(enclosure.LayerImage(0).height(), 40);
    EXPECT_EQ(w->Project().Data.Count(), 0);
    EXPECT_TRUE(w->Modified);
    EXPECT_EQ(FileBytes(boxFile), box);
    EXPECT_EQ(FileBytes(driverFile), driver);

    // "No" to "Save Project?": the sample on disk is as shipped.
    s.Answer(QMessageBox::No);
    s.Quit();
    EXPECT_EQ(s.Messages().back(), QStringLiteral("Save Project?"));
    EXPECT_EQ(FileBytes(file), project);
    EXPECT_EQ(FileBytes(boxFile), box);
    EXPECT_EQ(FileBytes(driverFile), driver);

    // Saved, the bitmaps and the project that lists them go to disk together.
    s.Start({file});
    w = s.Project();
    ASSERT_NE(w, nullptr);
    s.OnDialog(FittingBaffle);
    s.Menu(QStringLiteral("Enclosure Creator"));
    ASSERT_EQ(w->Project().Enclosure.LayerCount(), 3);
    QTest::keyClick(s.Main(), Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(w->Modified);
    s.Quit();
    EXPECT_EQ(QImage(boxFile).size(), QSize(2, 40));
    EXPECT_EQ(QImage(driverFile).size(), QSize(2, 40));
    TTarvoProject saved;
    saved.LoadFromFile(file.toStdString());
    EXPECT_TRUE(saved.LoadProblems().empty());
    ASSERT_EQ(saved.Enclosure.LayerCount(), 3);
    EXPECT_EQ(saved.Enclosure.LayerCountText(0), "20");
    EXPECT_EQ(saved.Enclosure.LayerImage(1).pixel(0, 10) & 0xFFFFFF, 0xFF0000u);
}

} // namespace
} // namespace aurivo
