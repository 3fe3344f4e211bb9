/*
 * Runs the visual result window, a Qt widget with a view host, a side panel and a status bar. Bind
 * links the panel to scene_ and routes each change to Changed, which sends it on to scene, project
 * or material updates. Drawing waits for showEvent to create the VTK view and its Pipeline; until
 * then Render does nothing. After that, every Render or snapshot first runs Sync, which updates
 * VisualGeometry from the scene and project and passes it to the actors. Mouse input on the host
 * or the VTK widget comes through eventFilter, which turns drags into scene moves and right clicks
 * into the popup menu.
 */
#include "visual_result.h"

#include "vtk_setup.h"

#include "color_bar.h"
#include "enclosure.h"
#include "tarvo_project.h"
#include "visual_actors.h"
#include "visual_export.h"
#include "visual_window_state.h"
#include "xml_util.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QVTKOpenGLNativeWidget.h>
#include <QWheelEvent>

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>

#include <algorithm>
#include <exception>

namespace aurivo {

// The render window and the actors are created together in EnsureRenderer, only when VTK views are
// available.
struct TfrmVisualResult::Pipeline {
    vtkNew<vtkGenericOpenGLRenderWindow> window;
    VisualActors actors;
};

TfrmVisualResult::TfrmVisualResult(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmVisualResult"));
    setWindowTitle(QStringLiteral("Visual Result"));
    resize(597, 418);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);
    viewHost_ = new QWidget(this);
    viewHost_->setObjectName(QStringLiteral("GLSViewHost"));
    viewHost_->setMinimumSize(50, 50);
    viewHost_->setLayout(new QVBoxLayout);
    viewHost_->layout()->setContentsMargins(0, 0, 0, 0);
    // Mouse, wheel and menu events on the host go to eventFilter before the host handles them.
    viewHost_->installEventFilter(this);
    // The popup menu's handlers and the colour bar label look for the window and the host by the
    // object names set above.
    popupMenu_ = InstallVisualPopupMenu(*this, viewHost_);
    body->addWidget(viewHost_, 1);
    body->addWidget(BuildPanel(this));
    outer->addWidget(BuildStatusBar(this));
    // Panel changes come back as a VisualChange with an integer value, which is a list row or an
    // alpha step.
    Bind(this, scene_, [this](VisualChange change, int value) { Changed(change, value); });

    // The side panel's texts set the least size: in a larger font the window
    // grows rather than squeezing them.
    setMinimumSize(layout()->totalMinimumSize().expandedTo(QSize(460, 320)));
    // Grows the initial size to the minimum just set; the window never shrinks here.
    resize(size().expandedTo(minimumSize()));
}

TfrmVisualResult::~TfrmVisualResult() = default;

// value is used only for Frequency (a row of the list) and for the two alpha changes.
void TfrmVisualResult::Changed(VisualChange change, int value) {
    switch (change) {
    case VisualChange::Display:
        Render();
        break;
    case VisualChange::Field:
        ShowResultInfo();
        Render();
        break;
    case VisualChange::Frequency:
        SelectFrequency(value);
        break;
    case VisualChange::Scales:
        UpdateScales();
        break;
    case VisualChange::ColorMap:
        cbColormapsChange();
        break;
    case VisualChange::Enclosure:
        UpdateEnclosure();
        break;
    case VisualChange::DriverAlpha:
        SetMaterialAlpha("Driver", value, true);
        break;
    case VisualChange::BoxAlpha:
        SetMaterialAlpha("Enclosure", value, false);
        break;
    case VisualChange::Microphone:
        MicrophoneToProject();
        break;
    case VisualChange::Cloud:
        ShowCloud();
        break;
    }
}

void TfrmVisualResult::SetMaterialAlpha(const char* name, int alpha, bool back) {
    if (TMaterial* m = materials_.Find(QString::fromLatin1(name))) {
        // The step becomes a fraction of ten, so 7 gives an alpha of 0.7. Only the driver's back
        // face follows as well.
        m->front.diffuse.a = static_cast<float>(alpha) / 10;
        if (back) m->back.diffuse.a = static_cast<float>(alpha) / 10;
    }
    Render();
}

void TfrmVisualResult::SetProject(TTarvoProject* project) {
    project_ = project;
    // Counted before anything else, so layers from the old project are sampled again.
    geometry_.ResultsChanged(); // another project may sit where the old one did
    // A detached window keeps nothing that points into the old project.
    if (!project_) {
        lbFreq->clear();
        ShowResultInfo();
        Render();
        return;
    }
    // Materials and colour maps are only loaded for a real project.
    LoadMaterials();
    FillColorMapList();
}

void TfrmVisualResult::SetDataFolders(const QStringList& folders) {
    dataFolders_ = folders;
    // Folders given after the project still take effect.
    if (project_) {
        LoadMaterials();
        FillColorMapList();
    }
}

void TfrmVisualResult::LoadMaterials() {
    materials_ = TMaterialLibrary::Defaults();
    // The project's own folder comes first, then the data folders in the order given. The first
    // library that loads wins; when none loads, the defaults stay.
    QStringList candidates;
    if (project_) {
        const auto folder = project_->DataFolder();
        if (!folder.empty())
            candidates << QDir(PathToQString(folder)).filePath(QStringLiteral("material.m3d"));
    }
    for (const QString& folder : dataFolders_)
        candidates << QDir(folder).filePath(QStringLiteral("material.m3d"));
    for (const QString& path : candidates) {
        if (!QFileInfo(path).isFile()) continue;
        // A damaged library is passed over silently, like a missing one; the
        // next place may still hold a good one.
        QString error;
        if (materials_.LoadFromFile(path, error)) break;
    }
    // The transparency bars' positions hold for the loaded materials as well.
    Render();
}

void TfrmVisualResult::FillColorMapList() {
    QStringList folders;
    for (const QString& folder : dataFolders_)
        folders << QDir(folder).filePath(QStringLiteral("Colors"));
    // Item 0 is the default map, and the items after it follow mapPaths_ in order.
    mapPaths_ = ColorMapPaths(folders);
    {
        // The list is filled without loading a map per item; item 0 is
        // applied once below.
        const QSignalBlocker block(cbColormaps);
        cbColormaps->clear();
        cbColormaps->addItem(QString::fromLatin1(kDefaultColorMapName));
        for (const QString& path : mapPaths_) cbColormaps->addItem(QFileInfo(path).fileName());
        cbColormaps->setCurrentIndex(0);
    }
    // Applied once, here, after the signals are unblocked.
    cbColormapsChange();
}

void TfrmVisualResult::cbColormapsChange() {
    QString error;
    // currentIndex is −1 for an empty combo box, so it is raised to 0. On an error, the colour bar
    // and the view keep their old state.
    if (!ApplyColorMap(std::max(0, cbColormaps->currentIndex()), mapPaths_, tbColorTrans->value(),
                       error)) {
        // Not modal: a broken map must not stop the window (or a caller) here.
        auto* box =
            new QMessageBox(QMessageBox::Warning, windowTitle(), error, QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("ColorMapError"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    imgColormap->DrawColorBar();
    Render();
}

// Notices about other projects are ignored.
void TfrmVisualResult::ResultsChanged(TTarvoProject* project) {
    if (project && project == project_) ShowResults();
}

void TfrmVisualResult::ProjectChanged(TTarvoProject* project) {
    if (project && project == project_) SetupScene();
}

void TfrmVisualResult::SetupScene() {
    if (!project_) return;
    geometry_.ResultsChanged();
    scene_.Setup(*project_);
    // framed_ stays false while FrameRoom fails, so the next setup tries to frame the room again.
    if (!framed_) {
        // The first room seen is framed to fill the view; later changes keep
        // the camera where the user left it.
        layout()->activate();
        QSize view = viewHost_->size();
        // When the host is not laid out yet (under 60 pixels), its size is estimated from the
        // window and the status bar.
        if (view.width() < 60 || view.height() < 60)
            view = QSize(width() - 190, height() - stb->sizeHint().height());
        scene_.Resize(width());
        // The aspect is width over height, with the height at least 1 so the division is never by
        // zero.
        framed_ = scene_.FrameRoom(scene_.ViewAngle(view.height()),
                                   view.width() / std::max(1.0, double(view.height())));
    }
    // The microphone, the enclosure and the labels follow the new scene; each step renders, and so
    // does the last.
    MicrophoneToProject();
    UpdateEnclosure();
    ShowResultInfo();
    Render();
}

void TfrmVisualResult::ShowResults() {
    if (!project_) return;
    geometry_.ResultsChanged();
    {
        // The list shows the project's selection; filling it selects nothing.
        const QSignalBlocker block(lbFreq);
        lbFreq->clear();
        for (const FrequencyItem& item : project_->FillFrequencyList())
            lbFreq->addItem(QString::fromStdString(item.text));
        // A stored selection outside the list leaves no row selected.
        const int current = project_->Data.CurrentIndex;
        lbFreq->setCurrentRow(current >= 0 && current < lbFreq->count() ? current : -1);
    }
    UpdateScales();
    ShowResultInfo();
}

void TfrmVisualResult::SelectFrequency(int row) {
    // Rows outside the project's results are ignored.
    if (!project_ || row < 0 || row >= project_->Data.Count()) return;
    try {
        project_->Data.Select(row);
    } catch (const std::exception& e) {
        // Writing the previous result's file failed; the new one is selected.
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(e.what()));
    }
    // Runs after a failed write as well, since the new result is selected in either case.
    ShowResultInfo();
    Render();
}

// Without a project, the scales come from empty data.
void TfrmVisualResult::UpdateScales() {
    if (project_)
        scene_.UpdateScales(tbScale->value(), project_->Data);
    else
        scene_.UpdateScales(tbScale->value(), TTarvoData{});
    Render();
}

const LayerSamples& TfrmVisualResult::Layer(LayerKind layer) {
    return geometry_.Layer(layer, scene_, project_);
}

void TfrmVisualResult::ShowResultInfo() {
    const TTarvoSingleFreq* result = project_ ? project_->Data.Current() : nullptr;
    const int current = project_ ? project_->Data.CurrentIndex : -1;
    // A list whose length differs from the project's result count has not been refilled yet, so
    // nothing is shown rather than the wrong row's text.
    if (!result || current < 0 || lbFreq->count() != project_->Data.Count()) {
        for (QLabel* l : {lbColorMax, lbColorMin, lbColorMid, stbPanels[0], stbPanels[2]})
            l->clear();
        const QSignalBlocker block(lbFreq);
        lbFreq->setCurrentRow(-1);
        return;
    }
    stbPanels[0]->setText(lbFreq->item(current)->text());
    // The field must be 0, 1 or 2 to index the three minimum and maximum pairs.
    const int field = static_cast<int>(scene_.field);
    const float mins[3] = {result->WavesMin, result->SPLMin, result->PhaseMin};
    const float maxs[3] = {result->WavesMax, result->SPLMax, result->PhaseMax};
    const double lo = static_cast<double>(mins[field]), hi = static_cast<double>(maxs[field]);
    stbPanels[2]->setText(QString::fromStdString(result->FieldText(field)));
    lbColorMax->setText(QString::fromStdString(FormatFixed(hi, 2)));
    lbColorMin->setText(QString::fromStdString(FormatFixed(lo, 2)));
    lbColorMid->setText(QString::fromStdString(FormatFixed((hi + lo) / 2, 2)));
    // The first mesh level sits a tenth of the range below the maximum: with lo = 40 and hi = 100
    // the texts are 94.00 and 100.00, and the middle label is 70.00.
    edMeshLevel1->setText(QString::fromStdString(FormatFixed(hi - (hi - lo) * 0.1, 2)));
    edMeshLevel2->setText(QString::fromStdString(FormatFixed(hi, 2)));
}

void TfrmVisualResult::MicrophoneToProject() {
    if (!project_) return;
    // The scene snaps the microphone to a cell, and the spin boxes show that cell and its
    // distance.
    const Cell c = scene_.MicrophoneToProject(*project_);
    seMicX->setValue(c.i);
    seMicY->setValue(c.j);
    seMicZ->setValue(c.k);
    seDistance->setValue(scene_.MicrophoneDistance());
    Render();
    emit microphoneMoved();
}

void TfrmVisualResult::UpdateEnclosure() {
    SceneBoxes boxes;
    // Hidden, with no project, or when the preview fails, the enclosure is replaced by an empty
    // set of boxes, which clears it.
    if (project_ && scene_.display.enclosure) {
        try {
            const EnclosurePreview preview = project_->Enclosure.BuildPreview();
            scene_.PlaceEnclosure(preview.markerPosition);
            boxes = scene_.EnclosureBoxes(preview);
        } catch (const std::exception&) {
            boxes = {}; // a layer that cannot be read shows no box
        }
    }
    scene_.ShowEnclosure(std::move(boxes));
    Render();
}

void TfrmVisualResult::ShowCloud() {
    bool ok1 = false, ok2 = false;
    const float l1 = edMeshLevel1->text().trimmed().toFloat(&ok1);
    const float l2 = edMeshLevel2->text().trimmed().toFloat(&ok2);
    const TTarvoSingleFreq* result = project_ ? project_->Data.Current() : nullptr;
    // Without a result, the cloud already shown stays as it is.
    if (!result) return;
    // A level that is not a number lets no value in.
    scene_.ShowCloud(ok1 && ok2 ? scene_.Cloud(*result, l1, l2) : std::vector<CloudPoint>{},
                     edPointSize->value());
    Render();
}

// The VTK widget takes focus so later key presses go to it; the press point starts the next drag.
void TfrmVisualResult::ViewMouseDown(const QPoint& pos) {
    if (vtk_) vtk_->setFocus();
    lastMouse_ = pos;
}

void TfrmVisualResult::ViewMouseMove(const QPoint& pos, Qt::MouseButtons buttons,
                                     Qt::KeyboardModifiers keys) {
    // The offsets are last position minus current, so a move to the right gives a negative dx.
    const int dx = lastMouse_.x() - pos.x();
    const int dy = lastMouse_.y() - pos.y();
    lastMouse_ = pos;
    // With Ctrl, a left drag moves the microphone and Shift is passed on to it; a right drag moves
    // the layers, and Ctrl changes how.
    const bool ctrl = keys & Qt::ControlModifier;
    if (buttons & Qt::LeftButton) {
        if (ctrl) {
            scene_.DragMicrophone(dx, dy, keys & Qt::ShiftModifier);
            MicrophoneToProject();
        } else {
            scene_.Drag(dx, dy);
            Render();
        }
    } else if (buttons & Qt::RightButton) {
        scene_.DragLayers(dx, dy, ctrl);
        Render();
    }
}

void TfrmVisualResult::ViewWheel(int delta) {
    scene_.Wheel(delta);
    Render();
}

void TfrmVisualResult::wheelEvent(QWheelEvent* event) {
    // Only the vertical wheel counts; one usual notch is 120.
    ViewWheel(event->angleDelta().y());
    event->accept();
}

void TfrmVisualResult::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The scene takes the window's width, not the view's.
    scene_.Resize(width());
    Render();
}

void TfrmVisualResult::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The view is created on the first show and only once.
    EnsureRenderer();
}

bool TfrmVisualResult::eventFilter(QObject* watched, QEvent* event) {
    // Events from both the host and the VTK widget arrive here.
    if (watched == vtk_ || watched == viewHost_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            ViewMouseDown(m->pos());
            if (m->button() == Qt::RightButton) {
                rightPress_ = m->pos();
                rightDragged_ = false;
            }
            // The press is consumed, so only the scene reacts to the mouse.
            return true;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(event);
            // A right press that moves beyond the platform's drag distance counts as a drag, and
            // its release then opens no menu.
            if ((m->buttons() & Qt::RightButton) &&
                (m->pos() - rightPress_).manhattanLength() > QApplication::startDragDistance())
                rightDragged_ = true;
            ViewMouseMove(m->pos(), m->buttons(), m->modifiers());
            return true;
        }
        // Only the mouse's requests are dropped. A keyboard request passes on, and the host's
        // custom menu policy turns it into customContextMenuRequested, which opens the menu.
        case QEvent::ContextMenu:
            // X11 sends this with the right press; a menu opened then would
            // take the drag that moves the layers. A click opens it on release.
            return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse;
        case QEvent::Wheel:
            wheelEvent(static_cast<QWheelEvent*>(event));
            return true;
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                GLSViewDblClick(*this, viewHost_);
            // Consumed only for the VTK widget; the host still gets its own handling.
            return watched == vtk_;
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(event);
            // A right click that did not drag opens the menu at the release point.
            if (m->button() == Qt::RightButton && !rightDragged_ && popupMenu_)
                popupMenu_->popup(static_cast<QWidget*>(watched)->mapToGlobal(m->pos()));
            return watched == vtk_;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Window state ---------------------------------------------------------------

QWidget* TfrmVisualResult::StateWindow() {
    // Inside an MDI area the frame's bounds are saved and restored, not the inner widget's.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub;
    return this;
}

void TfrmVisualResult::SaveWindowState(pugi::xml_node element) {
    if (!element) return;
    SaveWindowBounds(element, *StateWindow());
    SaveVisualOptions(element, Options());
}

void TfrmVisualResult::LoadWindowState(pugi::xml_node element) {
    if (!element) return;
    // The saved options are applied only when the bounds could be read from the element.
    if (LoadWindowBounds(element, *StateWindow())) {
        VisualOptions options = Options();
        LoadVisualOptions(element, options);
        ApplyOptions(options);
    }
    update();
}

// Drawing --------------------------------------------------------------------

void TfrmVisualResult::EnsureRenderer() {
    if (vtk_ || !VtkViewsAvailable()) return;
    // The pipeline is created before vtk_, so whenever vtk_ is set the pipeline exists too;
    // TakeSnapshot depends on this.
    pipeline_ = std::make_unique<Pipeline>();
    pipeline_->window->AddRenderer(pipeline_->actors.Renderer());
    vtk_ = CreateVtkView(viewHost_, pipeline_->window, this);
    Render();
}

// Empty when no row is selected, and then no frequency text is shown.
std::string TfrmVisualResult::FrequencyText() const {
    QListWidgetItem* item = lbFreq->currentItem();
    return item && lbFreq->currentRow() >= 0 ? item->text().toStdString() : std::string();
}

// Callers must make sure pipeline_ and vtk_ exist, as Render and TakeSnapshot do.
void TfrmVisualResult::Sync() {
    geometry_.Update(scene_, project_);
    pipeline_->actors.Show(geometry_, scene_, materials_, vtk_->width(), vtk_->height(),
                           FrequencyText());
}

void TfrmVisualResult::Render() {
    if (!pipeline_ || !vtk_) return;
    Sync();
    RenderVtkView(vtk_, pipeline_->window);
}

// Null until the VTK view exists. Sync runs first so the frame shows the current scene.
QImage TfrmVisualResult::TakeSnapshot() {
    if (!vtk_) return {};
    // The labels are taken from the panel, so the snapshot shows the same extremes as
    // ShowResultInfo set.
    Sync();
    // The frame already carries the overlay's text actors.
    return ComposeSnapshot(vtk_->grabFramebuffer(), ColorTable(),
                           {lbColorMax->text(), lbColorMin->text(), false, {}});
}

} // namespace aurivo
