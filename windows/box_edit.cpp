/*
 * The New Enclosure dialog: three tabs describe a baffle, a box or an imported mesh model, and a
 * small VTK view previews what OK would generate. Every edit restarts a short single-shot timer
 * whose timeout runs UpdatePreview. That method checks the values, generates an enclosure the same
 * way GenerateLayers does, shows its boxes as actors and places the model over them. The model is
 * read twice: by VTK readers for display and picking, and by ReadMeshFile into mesh_ for
 * voxelising. The dialog's own orbit camera is moved through the event filter and copied into
 * VTK's camera by ApplyCamera.
 */
#include "box_edit.h"

#include "enclosure.h"
#include "enclosure_actors.h"
#include "enclosure_generator.h"
#include "mesh_file.h"
#include "model_face.h"
#include "project_types.h"
#include "tarvo_project.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVTKOpenGLNativeWidget.h>
#include <QWheelEvent>
#include <vtk3DSImporter.h>
#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkAlgorithm.h>
#include <vtkAppendPolyData.h>
#include <vtkCamera.h>
#include <vtkCell.h>
#include <vtkCellPicker.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLight.h>
#include <vtkMapper.h>
#include <vtkOBJReader.h>
#include <vtkPLYReader.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkSTLReader.h>
#include <vtkTransform.h>

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <optional>
#include <string>

namespace aurivo {

namespace {

// Upper bound for the width and X edits. The width runs across the layers, so this caps a layer
// count, while heights and Y are capped by a bitmap side.
constexpr int kMaxLayers = 99999;
// Index of the Model tab. The baffle is tab 0 and the box is tab 1, following the addTab order in
// the constructor.
constexpr int kModelTab = 2;

QSpinBox* SpinEdit(const char* name, int value, int minimum, int maximum, int step) {
    auto* edit = new QSpinBox;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setRange(minimum, maximum);
    edit->setSingleStep(step);
    edit->setValue(value);
    // Never squeezed below the widest value and the full height.
    edit->setMinimumSize(edit->sizeHint());
    return edit;
}

QDoubleSpinBox* NumberEdit(const char* name, double value, double minimum, double maximum,
                           int decimals) {
    auto* edit = new QDoubleSpinBox;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setRange(minimum, maximum);
    edit->setDecimals(decimals);
    edit->setValue(value);
    edit->setMinimumSize(edit->sizeHint());
    return edit;
}

// Builds a titled group with one labelled form row per pair, in the given order. The group has no
// parent until a layout takes it.
QGroupBox* Group(const char* title, std::initializer_list<std::pair<const char*, QWidget*>> rows) {
    auto* group = new QGroupBox(QString::fromLatin1(title));
    auto* form = new QFormLayout(group);
    for (const auto& [label, edit] : rows) form->addRow(QString::fromLatin1(label), edit);
    return group;
}

// An outline of the variant with its dimension names; only explanatory.
QLabel* Sketch(bool box) {
    QPixmap pixmap(120, 150);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen outline(Qt::black, 1.5);
    p.setPen(outline);
    // The baffle and the box share this outline. Only the width differs, 12 for the baffle and 50
    // for the box, with a fixed 20-pixel offset for the receding edges.
    const int x0 = 30, y0 = 30, w = box ? 50 : 12, h = 90, d = 20;
    // Front face, then the receding top and side.
    p.drawRect(x0, y0, w, h);
    p.drawLine(x0, y0, x0 + d, y0 - d);
    p.drawLine(x0 + w, y0, x0 + w + d, y0 - d);
    p.drawLine(x0 + d, y0 - d, x0 + w + d, y0 - d);
    p.drawLine(x0 + w + d, y0 - d, x0 + w + d, y0 + h - d);
    p.drawLine(x0 + w, y0 + h, x0 + w + d, y0 + h - d);
    // The driver on the front face.
    const int driverY = y0 + h / 3;
    p.setBrush(QColor(255, 0, 0));
    p.drawEllipse(QPoint(x0 + w / 2, driverY), box ? 8 : 4, 8);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::darkBlue, 1, Qt::DashLine));
    // The dashed line marks the span labelled Y, from the driver's centre down to the bottom edge.
    p.drawLine(x0 + w / 2 + 10, driverY, x0 + w / 2 + 10, y0 + h);
    p.setPen(Qt::darkBlue);
    QFont font = p.font();
    font.setPointSize(8);
    p.setFont(font);
    p.drawText(x0 - 14, y0 + h / 2, QStringLiteral("H"));
    p.drawText(x0 + w / 2 - 3, y0 + h + 14, QStringLiteral("W"));
    p.drawText(x0 + w / 2 + 13, y0 + h - 20, QStringLiteral("Y"));
    p.drawText(x0 + 2, driverY - 10, QStringLiteral("X"));
    // Only the box has a depth, so only the box gets a D label.
    if (box) p.drawText(x0 + w + d / 2 + 2, y0 + h - d / 2 + 10, QStringLiteral("D"));
    p.end();
    auto* label = new QLabel;
    label->setPixmap(pixmap);
    return label;
}

// How the model's axes become the layers: x across the layers, y across the
// bitmaps' columns (the driver's face at the smallest y), z up.
QLabel* AxesSketch() {
    QPixmap pixmap(120, 150);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Screen y grows downwards, so the z axis ends above the origin and the y axis is drawn as a
    // receding diagonal.
    const QPoint o(20, 110);
    const struct {
        QPoint end, text;
        const char* label;
    } axes[] = {{{80, 110}, {30, 126}, "x: layers"},
                {{55, 75}, {58, 73}, "y: depth"},
                {{20, 30}, {25, 30}, "z: up"}};
    QFont font = p.font();
    font.setPointSize(8);
    p.setFont(font);
    for (const auto& a : axes) {
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(o, a.end);
        p.setPen(Qt::darkBlue);
        p.drawText(a.text, QLatin1String(a.label));
    }
    p.end();
    auto* label = new QLabel;
    label->setPixmap(pixmap);
    return label;
}

// Puts the sketch on the left and stacks the groups on the right. The stretch below keeps the
// groups at the top when the tab is taller.
QWidget* Page(QLabel* sketch, std::initializer_list<QWidget*> groups) {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->addWidget(sketch);
    auto* column = new QVBoxLayout;
    for (QWidget* g : groups) column->addWidget(g);
    column->addStretch();
    row->addLayout(column);
    return page;
}

// For example, CountRange("box", 2, 38) gives "The driver's X must lie between 2 and 38 for a box
// of this width".
QString CountRange(const char* what, int low, int high) {
    return QStringLiteral("The driver's X must lie between %1 and %2 for a %3 of this width")
        .arg(low)
        .arg(high)
        .arg(QString::fromLatin1(what));
}

// Chooses a VTK reader by the lower-cased suffix, so "Model.STL" is read as STL. Any other suffix
// gives null, which ImportModel reports as a failed import.
vtkSmartPointer<vtkPolyData> ReadPolyData(const QString& path) {
    // encodeName gives the local 8-bit file name, so a path with non-ASCII characters reaches
    // VTK's readers as the file system expects.
    const std::string file = QFile::encodeName(path).toStdString();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("obj")) {
        auto reader = vtkSmartPointer<vtkOBJReader>::New();
        reader->SetFileName(file.c_str());
        reader->Update();
        return reader->GetOutput();
    }
    if (suffix == QLatin1String("stl")) {
        auto reader = vtkSmartPointer<vtkSTLReader>::New();
        reader->SetFileName(file.c_str());
        reader->Update();
        return reader->GetOutput();
    }
    if (suffix == QLatin1String("ply")) {
        auto reader = vtkSmartPointer<vtkPLYReader>::New();
        reader->SetFileName(file.c_str());
        reader->Update();
        return reader->GetOutput();
    }
    if (suffix == QLatin1String("3ds")) {
        // The importer fills a scene of its own (actors, cameras, lights); only
        // the meshes are taken, so the view keeps its camera and light.
        auto importer = vtkSmartPointer<vtk3DSImporter>::New();
        auto scene = vtkSmartPointer<vtkRenderWindow>::New();
        importer->SetRenderWindow(scene);
        importer->SetFileName(file.c_str());
        importer->Read();
        auto append = vtkSmartPointer<vtkAppendPolyData>::New();
        vtkRenderer* renderer = importer->GetRenderer();
        bool any = false;
        if (renderer != nullptr) {
            vtkActorCollection* actors = renderer->GetActors();
            actors->InitTraversal();
            while (vtkActor* actor = actors->GetNextActor()) {
                vtkMapper* mapper = actor->GetMapper();
                // An actor that yields no poly data is skipped, and the remaining actors are still
                // collected.
                if (mapper == nullptr) continue;
                // The meshes come out of a strip filter that has not run yet.
                if (vtkAlgorithm* source = mapper->GetInputAlgorithm()) source->Update();
                auto* mesh = vtkPolyData::SafeDownCast(mapper->GetInputDataObject(0, 0));
                if (mesh == nullptr) continue;
                append->AddInputData(mesh);
                any = true;
            }
        }
        // A file that gave no meshes returns null, the same as an unknown suffix.
        if (!any) return nullptr;
        append->Update();
        return append->GetOutput();
    }
    return nullptr;
}

} // namespace

TfrmBoxEdit::TfrmBoxEdit(QWidget* parent)
    : QDialog(parent), camera_({300, 300, 300}, {0, 0, 0}, {0, 1, 0}) {
    setObjectName(QStringLiteral("frmBoxEdit"));
    setWindowTitle(QStringLiteral("New Enclosure"));

    // Arguments are value, minimum, maximum and step. The box's depth alone is limited to 512.
    edBfH = SpinEdit("edBfH", 80, 1, kMaxLayerBitmapSide, 10);
    edBfW = SpinEdit("edBfW", 41, 1, kMaxLayers, 10);
    edBfX = SpinEdit("edBfX", 20, 0, kMaxLayers, 1);
    edBfY = SpinEdit("edBfY", 60, 0, kMaxLayerBitmapSide, 1);
    edBh = SpinEdit("edBh", 80, 1, kMaxLayerBitmapSide, 10);
    edBw = SpinEdit("edBw", 41, 1, kMaxLayers, 10);
    edBd = SpinEdit("edBd", 50, 1, 512, 10);
    edBx = SpinEdit("edBx", 20, 0, kMaxLayers, 1);
    edBy = SpinEdit("edBy", 60, 0, kMaxLayerBitmapSide, 1);

    PageControl = new QTabWidget;
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->addTab(Page(Sketch(false), {Group(" Baffle outside", {{"H", edBfH}, {"W", edBfW}}),
                                             Group(" Driver ", {{"X", edBfX}, {"Y", edBfY}})}),
                        QStringLiteral("Baffle"));
    PageControl->addTab(
        Page(Sketch(true), {Group(" Box outside", {{"H", edBh}, {"W", edBw}, {"D", edBd}}),
                            Group(" Driver ", {{"X", edBx}, {"Y", edBy}})}),
        QStringLiteral("Box"));
    lbModel = new QLabel(QStringLiteral("(none yet)"));
    lbModel->setObjectName(QStringLiteral("lbModel"));
    // The scale multiplies model units into metres, so its lower bound keeps it above zero.
    edScale = NumberEdit("edScale", 1, 1e-6, 1e6, 6);
    edScale->setToolTip(QStringLiteral("Metres per model unit: 0.001 for a model in millimetres"));
    cbShell = new QCheckBox(QStringLiteral("Shell, cells"));
    cbShell->setObjectName(QStringLiteral("cbShell"));
    cbShell->setToolTip(QStringLiteral("Take the model as a surface: a wall this many cells "
                                       "thick inward from it (around it when it is open)"));
    edThickness = SpinEdit("edThickness", 1, 1, 100, 1);
    // Thickness starts disabled to match the unchecked Shell box, and the toggled connection keeps
    // the two in step.
    edThickness->setEnabled(false);
    connect(cbShell, &QCheckBox::toggled, edThickness, &QWidget::setEnabled);
    auto* shell = new QWidget;
    auto* shellRow = new QHBoxLayout(shell);
    shellRow->setContentsMargins(0, 0, 0, 0);
    shellRow->addWidget(cbShell);
    shellRow->addWidget(edThickness);
    constexpr double kFar = 1e7;
    edMx = NumberEdit("edMx", 0, -kFar, kFar, 3);
    edMy = NumberEdit("edMy", 0, -kFar, kFar, 3);
    edMz = NumberEdit("edMz", 0, -kFar, kFar, 3);
    auto* pickHint = new QLabel(QStringLiteral("Double-click a face of the model\nto put the "
                                               "driver at its centre."));
    PageControl->addTab(
        Page(AxesSketch(),
             {Group(" Model ", {{"File", lbModel}, {"Scale", edScale}, {"Wall", shell}}),
              Group(" Driver (model units) ", {{"X", edMx}, {"Y", edMy}, {"Z", edMz}}), pickHint}),
        QStringLiteral("Model"));
    PageControl->setCurrentIndex(0);
    // The grid starts at the largest int32 in each direction. FitProblem measures against these
    // values until SetGrid replaces them.
    grid_.gridX = grid_.gridY = grid_.gridZ = std::numeric_limits<int32_t>::max();

    GLSView = new QVTKOpenGLNativeWidget;
    GLSView->setObjectName(QStringLiteral("GLSView"));
    GLSView->setFixedSize(226, 212);

    sButton1 = new QPushButton(QStringLiteral("Import"));
    sButton1->setObjectName(QStringLiteral("sButton1"));
    OKBtn = new QPushButton(QStringLiteral("OK"));
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(sButton1, &QPushButton::clicked, this, [this] { sButton1Click(); });
    connect(OKBtn, &QPushButton::clicked, this, &TfrmBoxEdit::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TfrmBoxEdit::reject);

    auto* right = new QVBoxLayout;
    right->addWidget(GLSView);
    right->addWidget(sButton1);
    right->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(PageControl, 1);
    top->addLayout(right);
    lbProblem = new QLabel;
    lbProblem->setObjectName(QStringLiteral("lbProblem"));
    lbProblem->setWordWrap(true);
    lbProblem->setStyleSheet(QStringLiteral("color: #b00000"));
    // Room for the longest message, so the fixed dialog never cuts it.
    lbProblem->setMinimumHeight(3 * lbProblem->fontMetrics().lineSpacing());
    lbProblem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lbProblem);
    layout->addLayout(buttons);
    // The designed size, grown where the edits and the Box tab need more.
    const QSize content = sizeHint();
    // For example, if the layouts ask for 540 x 300, the dialog is fixed at 540 x 310.
    setFixedSize(std::max(517, content.width()), std::max(310, content.height()));
    // A fixed dialog border: no resizing, no maximise or minimise.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    // The view is built before the timer exists. UpdatePreview, called at the end of the
    // constructor, needs both renderer_ and previewTimer_.
    BuildView();

    // Typing a number changes the value once per digit: the view is rebuilt
    // when the edits rest for a moment.
    previewTimer_ = new QTimer(this);
    previewTimer_->setSingleShot(true);
    previewTimer_->setInterval(150);
    connect(previewTimer_, &QTimer::timeout, this, &TfrmBoxEdit::UpdatePreview);
    // Each value change restarts the 150 ms timer, so a burst of changes gives one rebuild.
    for (QSpinBox* edit : {edBfH, edBfW, edBfX, edBfY, edBh, edBw, edBd, edBx, edBy})
        connect(edit, qOverload<int>(&QSpinBox::valueChanged), previewTimer_,
                qOverload<>(&QTimer::start));
    for (QDoubleSpinBox* edit : {edScale, edMx, edMy, edMz})
        connect(edit, qOverload<double>(&QDoubleSpinBox::valueChanged), previewTimer_,
                qOverload<>(&QTimer::start));
    connect(edThickness, qOverload<int>(&QSpinBox::valueChanged), previewTimer_,
            qOverload<>(&QTimer::start));
    connect(cbShell, &QCheckBox::toggled, previewTimer_, qOverload<>(&QTimer::start));
    // Switching tabs also rebuilds, because the preview depends on which variant is current.
    connect(PageControl, &QTabWidget::currentChanged, previewTimer_, qOverload<>(&QTimer::start));
    // One immediate rebuild, so the dialog opens with the default baffle already shown.
    UpdatePreview();
}

TfrmBoxEdit::~TfrmBoxEdit() = default;

void TfrmBoxEdit::BuildView() {
    window_ = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    GLSView->setRenderWindow(window_);
    renderer_ = vtkSmartPointer<vtkRenderer>::New();
    renderer_->SetBackground(1, 1, 1);
    window_->AddRenderer(renderer_);
    // The dialog moves the camera itself; VTK's own mouse handling stays off.
    window_->GetInteractor()->SetInteractorStyle(nullptr);
    // The dialog's eventFilter now receives the view's mouse and wheel events before VTK does.
    GLSView->installEventFilter(this);

    // A light riding with the camera, a little off its axis.
    renderer_->AutomaticLightCreationOff();
    auto light = vtkSmartPointer<vtkLight>::New();
    light->SetLightTypeToCameraLight();
    light->SetPosition(30, 30, 30);
    light->SetFocalPoint(0, 0, 0);
    light->SetAmbientColor(0.3, 0.3, 0.3);
    renderer_->AddLight(light);
    renderer_->SetAmbient(0.3, 0.3, 0.3);

    imported_ = vtkSmartPointer<vtkActor>::New();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    // An empty poly data keeps the mapper valid before any import. ImportedModel then returns a
    // mesh with no cells, which PickDriverFace rejects.
    mapper->SetInputData(vtkSmartPointer<vtkPolyData>::New());
    imported_->SetMapper(mapper);
    ShowModelAsImported();
    imported_->GetProperty()->SetColor(0.8, 0.8, 0.8);
    imported_->GetProperty()->SetAmbient(0.3);
    renderer_->AddActor(imported_);

    vtkCamera* camera = renderer_->GetActiveCamera();
    // The view angle is the vertical opening in degrees, 30 here.
    camera->SetViewAngle(30);
    ApplyCamera();
}

void TfrmBoxEdit::ShowModelAsImported() {
    // The holder of the model faces (0, 0, -1) with up (0, -1, 0), the model
    // itself faces (0, -1, 0) inside it, scaled by 0.1.
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // The two X rotations add up to 270°. With the 0.1 scale, a model ten units across spans one
    // unit in the view.
    transform->RotateX(180);
    transform->RotateX(90);
    transform->Scale(0.1, 0.1, 0.1);
    imported_->SetUserTransform(transform);
}

void TfrmBoxEdit::ShowModelOnPreview(const TEnclosure& enclosure) {
    // The voxeliser's mapping, in the preview's units (cells, about the
    // enclosure's centre, rows and columns turned half round as the scene
    // shows them): model x across the layers, y across the bitmap's columns,
    // z up its rows; from the model's lowest corner. So the model stands
    // where its layers are, and a double-click picks what is seen.
    const double t = edScale->value() / double(grid_.cellSize);
    // Requires at least one vertex in mesh_; UpdatePreview checks this before calling.
    std::array<double, 3> lo = mesh_->vertices.front();
    for (const auto& v : mesh_->vertices)
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], v[a]);
    // The rows give scene x = t*(mx - lo.x) - HalfDepth, scene y = t*(mz - lo.z) - HalfHeight +
    // 0.5 and scene z = -t*(my - lo.y) + HalfWidth. The model's lowest corner therefore lands at
    // (-HalfDepth, -HalfHeight + 0.5, HalfWidth).
    const double m[16] = {t, 0,  0, -t * lo[0] - double(enclosure.HalfDepth),
                          0, 0,  t, -t * lo[2] - double(enclosure.HalfHeight) + 0.5,
                          0, -t, 0, t * lo[1] + double(enclosure.HalfWidth),
                          0, 0,  0, 1};
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->SetMatrix(m);
    imported_->SetUserTransform(transform);
}

// Copies the dialog's own camera into VTK's active camera. It runs after every drag, wheel step,
// import and preview rebuild.
void TfrmBoxEdit::ApplyCamera() {
    vtkCamera* camera = renderer_->GetActiveCamera();
    const Vec3& p = camera_.Position();
    const Vec3& t = camera_.Target();
    const Vec3& u = camera_.Up();
    camera->SetPosition(p[0], p[1], p[2]);
    camera->SetFocalPoint(t[0], t[1], t[2]);
    camera->SetViewUp(u[0], u[1], u[2]);
    // The clipping planes follow the camera's new distance, so zooming out does not cut the model
    // off.
    renderer_->ResetCameraClippingRange();
    // No render is forced while the view is hidden.
    if (GLSView->isVisible()) GLSView->renderWindow()->Render();
}

bool TfrmBoxEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == GLSView) {
        switch (event->type()) {
        // Every mouse event on the view is consumed here, so none reaches VTK's interactor. A
        // press gives the camera its drag start.
        case QEvent::MouseButtonPress: {
            const auto* e = static_cast<QMouseEvent*>(event);
            camera_.MouseDown(e->x(), e->y());
            return true;
        }
        case QEvent::MouseMove: {
            const auto* e = static_cast<QMouseEvent*>(event);
            // The last argument says whether the left button is held. camera_ decides what the
            // move does with it.
            camera_.MouseMove(e->x(), e->y(), (e->buttons() & Qt::LeftButton) != 0);
            ApplyCamera();
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            const auto* e = static_cast<QMouseEvent*>(event);
            // A double-click picks a face instead of moving the camera.
            PickDriverFace(e->x(), e->y());
            return true;
        }
        case QEvent::MouseButtonRelease:
            // Releases are consumed like presses, so VTK sees neither.
            return true;
        case QEvent::Wheel:
            // angleDelta is in eighths of a degree; one notch of a common wheel gives 120.
            camera_.Wheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
            ApplyCamera();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString TfrmBoxEdit::ModelFileFilter() {
    // In this Qt filter string, the first entry lists every suffix ReadPolyData handles.
    return QStringLiteral("All 3D models (*.obj *.stl *.ply *.3ds);;Wavefront (*.obj);;"
                          "Stereolithography (*.stl);;Stanford (*.ply);;3D Studio (*.3ds);;"
                          "All files (*)");
}

QString TfrmBoxEdit::ChooseModelFile(const QString& filter) {
    // Returns an empty string when the file dialog is cancelled.
    return QFileDialog::getOpenFileName(this, QStringLiteral("Import"), QString(), filter);
}

void TfrmBoxEdit::sButton1Click() {
    const QString path = ChooseModelFile(ModelFileFilter());
    // A cancelled choice imports nothing and leaves the current model in place.
    if (!path.isEmpty()) ImportModel(path);
}

bool TfrmBoxEdit::ImportModel(const QString& path) {
    vtkSmartPointer<vtkPolyData> mesh;
    // A missing path or a folder yields no mesh and gets the same message as an unreadable file.
    if (QFileInfo(path).isFile()) mesh = ReadPolyData(path);
    // A mesh with points but no cells is refused too.
    if (mesh == nullptr || mesh->GetNumberOfPoints() == 0 || mesh->GetNumberOfCells() == 0) {
        Message(QStringLiteral("Cannot import the model \"%1\"").arg(path));
        return false;
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    // The mapper holds a deep copy, so the displayed mesh does not depend on the reader or append
    // filter that produced it.
    copy->DeepCopy(mesh);
    vtkPolyDataMapper::SafeDownCast(imported_->GetMapper())->SetInputData(copy);
    // The Model tab voxelises what its own reader makes of the file (the view
    // also shows 3D Studio files, which it does not read).
    mesh_.reset();
    meshProblem_.clear();
    try {
        // A read failure leaves mesh_ empty and stores its message in meshProblem_, which
        // ValuesProblem shows on the Model tab. The display import still counts as success.
        mesh_ = std::make_unique<Mesh>(ReadMeshFile(Utf8ToPath(path.toStdString())));
    } catch (const std::exception& e) {
        meshProblem_ = QString::fromStdString(e.what());
    }
    modelFile_ = path;
    lbModel->setText(QFileInfo(path).fileName());
    lbModel->setToolTip(path);
    // Redraws with the new model, then rebuilds the preview so that the Model tab places the model
    // on its generated layers.
    ApplyCamera();
    UpdatePreview();
    return true;
}

// FitProblem checks the next preview against this grid; until this call the grid is unbounded.
void TfrmBoxEdit::SetGrid(float cellSize, int32_t X, int32_t Y, int32_t Z) {
    grid_.cellSize = cellSize;
    grid_.gridX = X;
    grid_.gridY = Y;
    grid_.gridZ = Z;
    UpdatePreview();
}

// The radius reaches generation only through the VoxelOptions built from grid_, so the preview is
// rebuilt to use it.
void TfrmBoxEdit::SetDriverRadius(float radiusCm) {
    grid_.driverRadiusCm = radiusCm;
    UpdatePreview();
}

// Captures the Model tab's state; RestoreModel applies such a choice back.
ModelChoice TfrmBoxEdit::Model() const {
    ModelChoice choice;
    choice.file = modelFile_;
    choice.scale = edScale->value();
    choice.shell = cbShell->isChecked();
    choice.thickness = edThickness->value();
    choice.driver = {edMx->value(), edMy->value(), edMz->value()};
    choice.modelTab = ModelTab();
    return choice;
}

void TfrmBoxEdit::RestoreModel(const ModelChoice& choice) {
    // A stored file that no longer exists is skipped, but the other values are still restored.
    if (!choice.file.isEmpty() && QFileInfo(choice.file).isFile()) ImportModel(choice.file);
    edScale->setValue(choice.scale);
    cbShell->setChecked(choice.shell);
    edThickness->setValue(choice.thickness);
    edMx->setValue(choice.driver[0]);
    edMy->setValue(choice.driver[1]);
    edMz->setValue(choice.driver[2]);
    // Only a choice made on the Model tab switches tabs; otherwise the current tab stays.
    if (choice.modelTab) PageControl->setCurrentIndex(kModelTab);
    // The setters above may have started the timer. UpdatePreview stops it and rebuilds at once.
    UpdatePreview();
}

bool TfrmBoxEdit::PickDriverFace(int x, int y) {
    vtkPolyData* model = ImportedModel();
    // Before any import the mapper holds the empty poly data, so there is nothing to pick.
    if (model == nullptr || model->GetNumberOfCells() == 0) return false;
    auto picker = vtkSmartPointer<vtkCellPicker>::New();
    picker->SetTolerance(0.0005);
    // Only the model: the preview's boxes may stand in front of it.
    picker->AddPickList(imported_);
    picker->PickFromListOn();
    // VTK counts device pixels from the bottom.
    const double ratio = GLSView->devicePixelRatioF();
    // For example, y = 0 on the 212-pixel view with a ratio of 2 picks device row 422, the top
    // row.
    if (picker->Pick(x * ratio, (GLSView->height() - 1 - y) * ratio, 0, renderer_) == 0 ||
        picker->GetActor() != imported_ || picker->GetCellId() < 0)
        return false;
    // The face's centre in the model's own coordinates (the view's transform
    // only places the model on screen).
    const std::optional<std::array<double, 3>> centre = FaceCentre(model, picker->GetCellId());
    if (!centre) return false;
    // Each setter restarts the preview timer, so the preview follows the new driver position.
    edMx->setValue((*centre)[0]);
    edMy->setValue((*centre)[1]);
    edMz->setValue((*centre)[2]);
    return true;
}

vtkActor* TfrmBoxEdit::ImportedActor() const {
    return imported_;
}

vtkPolyData* TfrmBoxEdit::ImportedModel() const {
    return vtkPolyData::SafeDownCast(imported_->GetMapper()->GetInput());
}

bool TfrmBoxEdit::ModelTab() const {
    return PageControl->currentIndex() == kModelTab;
}

VoxelOptions TfrmBoxEdit::ModelOptions(const VoxelOptions& grid) const {
    VoxelOptions o = grid;
    o.scale = edScale->value();
    // A thickness of 0 voxelises the model as a solid. The grid fields come from the caller's
    // grid.
    o.thickness = cbShell->isChecked() ? edThickness->value() : 0;
    o.driver = {edMx->value(), edMy->value(), edMz->value()};
    return o;
}

QString TfrmBoxEdit::InputProblem() const {
    const QString values = ValuesProblem();
    // Value problems come first; the grid fit is checked only once the values themselves are
    // acceptable.
    return values.isEmpty() ? FitProblem(grid_) : values;
}

QString TfrmBoxEdit::ValuesProblem() const {
    if (ModelTab()) {
        if (mesh_) return {};
        // After a failed read, its own message replaces the generic prompt.
        return meshProblem_.isEmpty() ? QStringLiteral("Import the model first (STL, OBJ or PLY)")
                                      : meshProblem_;
    }
    const bool baffle = PageControl->currentIndex() == 0;
    const int H = baffle ? edBfH->value() : edBh->value();
    const int W = baffle ? edBfW->value() : edBw->value();
    const int X = baffle ? edBfX->value() : edBx->value();
    const int Y = baffle ? edBfY->value() : edBy->value();
    // Every layer count must be at least 1: X and W - X - 1 for a baffle,
    // X - 1 and W - X - 2 for a box.
    const int low = baffle ? 1 : 2, high = baffle ? W - 2 : W - 3;
    if (X < low || X > high)
        return high < low ? QStringLiteral("The %1 must be at least %2 layers wide")
                                .arg(baffle ? QStringLiteral("baffle") : QStringLiteral("box"))
                                .arg(baffle ? 3 : 5)
                          : CountRange(baffle ? "baffle" : "box", low, high);
    // Y counts from 1 up to and including the height.
    if (Y < 1 || Y > H)
        return QStringLiteral("The driver's Y must lie between 1 and the height %1").arg(H);
    return {};
}

QString TfrmBoxEdit::FitProblem(const VoxelOptions& grid) const {
    // A model is measured against the grid by the voxeliser; an unknown grid
    // (no SetGrid) refuses nothing.
    if (ModelTab() || grid.gridX <= 0 || grid.gridY <= 0 || grid.gridZ <= 0) return {};
    const bool baffle = PageControl->currentIndex() == 0;
    const EnclosureExtent extent =
        baffle ? GeneratedBaffleExtent(edBfH->value(), edBfW->value())
               : GeneratedBoxExtent(edBh->value(), edBw->value(), edBd->value());
    // An empty text from GridFitProblem means the extent fits the grid.
    return QString::fromStdString(GridFitProblem(baffle ? "The baffle" : "The box", extent,
                                                 grid.gridX, grid.gridY, grid.gridZ));
}

void TfrmBoxEdit::Generate(TEnclosure& enclosure, const VoxelOptions& grid) const {
    if (ModelTab()) {
        // Without a mesh this throws the same text InputProblem gives.
        if (!mesh_) throw Error(InputProblem().toStdString());
        // VoxelizeMesh can throw; UpdatePreview and accept catch it.
        SetVoxelLayers(enclosure, VoxelizeMesh(*mesh_, ModelOptions(grid)));
    } else if (PageControl->currentIndex() == 0)
        GenerateBaffle(enclosure, edBfH->value(), edBfW->value(), edBfX->value(), edBfY->value());
    else
        GenerateBox(enclosure, edBh->value(), edBw->value(), edBd->value(), edBx->value(),
                    edBy->value());
}

void TfrmBoxEdit::UpdatePreview() {
    // Stopping a pending timer means a direct call is not followed by a second rebuild.
    previewTimer_->stop();
    // Cleared first, so any path that cannot generate ends with an empty preview.
    preview_.SetPreview({});
    bool placed = false;
    // What OK would refuse is said before it is pressed.
    lbProblem->setText(InputProblem());
    lbProblem->setToolTip(lbProblem->text());
    // One too large for the grid is still shown, so its size can be seen.
    if (ValuesProblem().isEmpty()) {
        // Generated exactly as OK would; its bitmaps stay in memory.
        try {
            TEnclosure enclosure;
            Generate(enclosure, grid_);
            // preview_ keeps the boxes, and EnclosureActors turns them into actors below.
            preview_.SetPreview(enclosure.BuildPreview());
            if (ModelTab() && mesh_ && !mesh_->vertices.empty()) {
                ShowModelOnPreview(enclosure);
                placed = true;
            }
        } catch (const std::exception& e) {
            preview_.SetPreview({}); // nothing to show for values it cannot build
            // A model's problems are found only by voxelising it.
            if (ModelTab()) {
                // On the Baffle and Box tabs the text stays as InputProblem gave it.
                lbProblem->setText(QString::fromStdString(e.what()));
                lbProblem->setToolTip(lbProblem->text());
            }
        }
    }
    // Without a placed model, the mesh keeps its import orientation, as on the Baffle and Box tabs
    // or when voxelising failed.
    if (!placed) ShowModelAsImported();
    // Old preview actors are removed before the new ones are added, so boxes from earlier values
    // never remain.
    for (auto& actor : previewActors_) renderer_->RemoveActor(actor);
    previewActors_ = EnclosureActors(preview_);
    for (auto& actor : previewActors_) renderer_->AddActor(actor);
    ApplyCamera();
}

void TfrmBoxEdit::GenerateLayers(TTarvoProject& project) const {
    const QString problem = InputProblem();
    if (!problem.isEmpty()) throw Error(problem.toStdString());
    // Without a file name there is no data folder for the bitmaps to go to
    // when the project is saved.
    if (project.FileName.empty()) throw Error("Save Project First");
    VoxelOptions grid;
    // The fit is checked against the project's own grid, not the grid_ set through SetGrid.
    grid.cellSize = project.GridSize;
    grid.gridX = project.Xsize;
    grid.gridY = project.Ysize;
    grid.gridZ = project.Zsize;
    grid.driverRadiusCm = project.Driver.Radius;
    if (const QString fit = FitProblem(grid); !fit.isEmpty()) throw Error(fit.toStdString());
    // The layers stay in memory until the project is saved; on an error the
    // project keeps its old ones.
    Generate(project.Enclosure, grid);
}

void TfrmBoxEdit::accept() {
    const QString problem = InputProblem();
    if (!problem.isEmpty()) {
        Message(problem);
        return; // the dialog stays open to correct the value
    }
    if (ModelTab()) {
        // An open model, one too large, or a driver off the wall is said here,
        // while the values can still be changed.
        try {
            // InputProblem was empty, so mesh_ is set here. The voxelised result is discarded;
            // only an exception matters.
            VoxelizeMesh(*mesh_, ModelOptions(grid_));
        } catch (const std::exception& e) {
            Message(QString::fromStdString(e.what()));
            return;
        }
    }
    QDialog::accept();
}

void TfrmBoxEdit::Message(const QString& text) {
    // When ShowMessage is set, it receives the text instead of a modal warning box.
    if (ShowMessage != nullptr)
        ShowMessage(this, text);
    else
        QMessageBox::warning(this, windowTitle(), text);
}

} // namespace aurivo
