// Drives the real program as a user does: its main window on the display,
// clicks and keys through the event loop, message boxes answered as they
// appear, screenshots of the whole screen.
#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class QAbstractButton;
class QDialog;
class QLineEdit;
class QWidget;

namespace aurivo {

class TfrmMain;
class TfrmProject;

class GuiSession {
public:
    GuiSession();
    ~GuiSession();
    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;

    // Copies a shipped example folder into the session's folder, as shipped;
    // returns the path of its project file.
    QString CopyExample(const QString& folder, const QString& file);
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // Starts the main window as the program does, with these arguments.
    TfrmMain& Start(const QStringList& arguments);
    // Closes the main window as the user would (unsaved changes: "No").
    void Quit();
    TfrmMain* Main() const { return main_.get(); }
    TfrmProject* Project() const;

    // A left click on a control found by its object name in `window`.
    void Click(QWidget* window, const QString& objectName);
    void Click(QAbstractButton* button);
    // Replaces an edit's text by typing, as the user does.
    void Type(QWidget* window, const QString& objectName, const QString& text);
    // Triggers a menu command of the main window by its caption.
    void Menu(const QString& caption);

    // Answers for the next message boxes, in order; without one a box gets
    // its default (or escape) button.
    void Answer(QMessageBox::StandardButton button) { answers_.push_back(button); }
    // Handlers for the next dialogs that are not message boxes, in order: each
    // is called once with the dialog shown (after it is pictured) in place of
    // closing it; a dialog that stays open goes to the next handler. A
    // handler presses buttons through a zero timer, so the boxes they open
    // are answered as usual.
    void OnDialog(std::function<void(QDialog&)> handler) {
        dialogHandlers_.push_back(std::move(handler));
    }
    // The texts of every message box shown so far.
    QStringList Messages() const { return messages_; }
    // The titles of the other dialogs shown (each is pictured and closed).
    QStringList Dialogs() const { return dialogs_; }

    // Runs the event loop until `done` or `ms` have passed.
    static bool WaitFor(const std::function<bool()>& done, int ms);
    // Until the project window shows "Finished" or "Stopped after ..." and
    // no run goes on.
    bool WaitFinished(TfrmProject* window, int ms = 600000);

    // The whole screen into $AURIVO_SCREENSHOT_DIR/NAME.png, when that is set.
    void Shot(const QString& name);

private:
    void AnswerBoxes();

    QTemporaryDir dir_;
    std::unique_ptr<TfrmMain> main_;
    QTimer answerer_;
    std::deque<QMessageBox::StandardButton> answers_;
    std::deque<std::function<void(QDialog&)>> dialogHandlers_;
    QStringList messages_;
    QStringList dialogs_;
    QWidget* shown_ = nullptr; // the dialog waiting to be pictured
    QElapsedTimer shownClock_;
};

} // namespace aurivo
