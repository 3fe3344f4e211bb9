/*
 * Drives the real main window through the Qt event loop for end-to-end tests, with all files kept
 * in a temporary folder the session owns. A 50 ms timer, started in the constructor, keeps firing
 * inside modal loops. It answers message boxes from the queued answers, and pictures other dialogs
 * before closing them or handing them to queued handlers. Start must come before Menu, which uses
 * the main window unchecked; Quit, also run by the destructor, closes the window and waits for any
 * run to end before destroying it.
 */
#include "gui_session.h"

#include "main_window.h"
#include "project_window.h"
#include "run_notifier.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

#include <stdexcept>

namespace aurivo {

namespace {

// Copies recursively, hidden entries included; QFile::copy does not overwrite, so an existing
// target file makes the copy fail and may leave it partial.
bool CopyFolder(const QString& from, const QString& to) {
    QDir source(from);
    if (!QDir().mkpath(to)) return false;
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir() ? !CopyFolder(entry.filePath(), target)
                          : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// Menu captions carry '&' mnemonic markers: "&Open" compares equal to "Open".
QString WithoutAmpersands(QString text) {
    return text.remove(QLatin1Char('&'));
}

} // namespace

GuiSession::GuiSession() {
    // Message boxes run their own event loop: they are answered from a timer
    // that runs inside it, as a user's click would.
    answerer_.setInterval(50);
    QObject::connect(&answerer_, &QTimer::timeout, [this] { AnswerBoxes(); });
    answerer_.start();
}

GuiSession::~GuiSession() {
    Quit();
}

QString GuiSession::CopyExample(const QString& folder, const QString& file) {
    const QString target = dir_.filePath(folder);
    if (!CopyFolder(QDir(QStringLiteral(AURIVO_EXAMPLES_DIR)).filePath(folder), target)) return {};
    return QDir(target).filePath(file);
}

TfrmMain& GuiSession::Start(const QStringList& arguments) {
    main_ = std::make_unique<TfrmMain>();
    // Each session has a configuration of its own; a restart keeps it.
    main_->SetConfigurationPath(dir_.filePath(QStringLiteral("Aurivo.config")));
    main_->show();
    // Without an exposed window, for instance with no display, the test cannot go on.
    if (!QTest::qWaitForWindowExposed(main_.get())) throw std::runtime_error("no display");
    main_->StartUp(arguments);
    // The wait lets events queued by StartUp run before the caller acts.
    QTest::qWait(200);
    return *main_;
}

void GuiSession::Quit() {
    if (!main_) return;
    main_->close();
    // The wait's result is ignored: after 10 s the window is destroyed even if a run still goes
    // on.
    WaitFor([] { return !RunInProgress(); }, 10000);
    main_.reset();
    QApplication::processEvents();
}

TfrmProject* GuiSession::Project() const {
    return main_ ? main_->CurrentProjectWindow() : nullptr;
}

void GuiSession::Click(QWidget* window, const QString& objectName) {
    auto* button = window->findChild<QAbstractButton*>(objectName);
    if (button == nullptr) throw std::runtime_error("no button " + objectName.toStdString());
    Click(button);
}

void GuiSession::Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    // Lets slots queued by the click run before the caller checks their effect.
    QApplication::processEvents();
}

void GuiSession::Type(QWidget* window, const QString& objectName, const QString& text) {
    QWidget* target = window->findChild<QWidget*>(objectName);
    // Typing into a spin box goes to its inner line edit.
    if (auto* spin = qobject_cast<QSpinBox*>(target)) target = spin->findChild<QLineEdit*>();
    auto* edit = qobject_cast<QLineEdit*>(target);
    if (edit == nullptr) throw std::runtime_error("no edit " + objectName.toStdString());
    edit->setFocus();
    // Ctrl+A and Delete clear the old text, so the typed text replaces it instead of being
    // appended.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void GuiSession::Menu(const QString& caption) {
    // Only commands directly in the top-level menus are searched, and the first match wins.
    for (QAction* menu : main_->menuBar()->actions())
        if (menu->menu() != nullptr)
            for (QAction* command : menu->menu()->actions())
                if (WithoutAmpersands(command->text()) == caption) {
                    command->trigger();
                    QApplication::processEvents();
                    return;
                }
    throw std::runtime_error("no menu command " + caption.toStdString());
}

void GuiSession::AnswerBoxes() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
        // Other dialogs are looked at, once they are drawn, and closed.
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            // The first tick that sees a new dialog only starts its clock; it is pictured at least
            // 600 ms later, once drawn.
            if (dialog != shown_) {
                shown_ = dialog;
                shownClock_.start();
                return;
            }
            if (shownClock_.elapsed() < 600) return;
            shown_ = nullptr;
            dialogs_ << dialog->windowTitle();
            // The title becomes part of the file name with spaces as dashes: "Save as" gives
            // "dialog-Save-as".
            Shot(QStringLiteral("dialog-") +
                 dialog->windowTitle().simplified().replace(QLatin1Char(' '), QLatin1Char('-')));
            if (!dialogHandlers_.empty()) {
                const auto handler = std::move(dialogHandlers_.front());
                dialogHandlers_.pop_front();
                // shown_ is already cleared, so a dialog the handler leaves open is treated as new
                // again and after another 600 ms goes to the next handler or is rejected.
                handler(*dialog);
                return;
            }
            dialog->reject();
        }
        return;
    }
    messages_ << box->text();
    QAbstractButton* button = nullptr;
    if (!answers_.empty()) {
        // An answer the box has no button for is still used up, and the fallbacks below pick the
        // button.
        button = box->button(answers_.front());
        answers_.pop_front();
    }
    if (button == nullptr) button = box->defaultButton();
    if (button == nullptr) button = box->escapeButton();
    if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().front();
    if (button != nullptr) QTest::mouseClick(button, Qt::LeftButton);
}

bool GuiSession::WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // Each 20 ms wait processes events, so the program keeps running while polled; false means
        // the time ran out.
        if (clock.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

bool GuiSession::WaitFinished(TfrmProject* window, int ms) {
    return WaitFor(
        [window] {
            const QString status = window->StatusFrequency();
            return (status == QStringLiteral("Finished") ||
                    status.startsWith(QStringLiteral("Stopped after "))) &&
                   !RunInProgress();
        },
        ms);
}

void GuiSession::Shot(const QString& name) {
    const QString folder = QString::fromLocal8Bit(qgetenv("AURIVO_SCREENSHOT_DIR"));
    // Without the environment variable no screenshot is taken.
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QApplication::processEvents();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace aurivo
