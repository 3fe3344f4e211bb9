#include "visual_result.h"

#include "vtk_setup.h"

#include "color_bar.h"
#include "enclosure.h"
#include "enclosure_actors.h"
#include "tarvo_project.h"
#include "visual_export.h"
#include "watermark.h"
#include "window_bounds.h"
#include "xml_util.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QVTKOpenGLNativeWidget.h>
#include <QWheelEvent>

#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkConeSource.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkOutlineSource.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace aurivo {

namespace {

QCheckBox* Box(const QString& name, const QString& text, bool on, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(on);
    return box;
}

// A push button as narrow as its text: the style's usual minimum width would
// push a one-character button out of the side panel.
void NarrowToText(QPushButton* button) {
    const QStyle* style = button->style();
    const int padding = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                        style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    button->setMaximumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 2 * padding);
}

QSlider* Track(const QString& name, int lo, int hi, int value, QWidget* parent) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

QSpinBox* Spin(const QString& name, int lo, int hi, int value, QWidget* parent) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

vtkSmartPointer<vtkPolyData> LayerPolyData(const LayerSamples& layer, bool colored) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetNumberOfPoints(static_cast<vtkIdType>(layer.positions.size()));
    for (std::size_t n = 0; n < layer.positions.size(); ++n)
        points->SetPoint(static_cast<vtkIdType>(n), layer.positions[n].data());
    auto quads = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType cols = layer.range.Columns(), rows = layer.range.Rows();
    for (vtkIdType r = 0; r + 1 < rows; ++r)
        for (vtkIdType c = 0; c + 1 < cols; ++c) {
            const vtkIdType a = r * cols + c;
            const vtkIdType ids[4] = {a, a + 1, a + cols + 1, a + cols};
            quads->InsertNextCell(4, ids);
        }
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetPolys(quads);
    if (colored) {
        auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
        colours->SetNumberOfComponents(4);
        colours->SetNumberOfTuples(static_cast<vtkIdType>(layer.samples.size()));
        for (std::size_t n = 0; n < layer.samples.size(); ++n) {
            const Rgba& c = layer.samples[n].colour;
            const unsigned char rgba[4] = {c.r, c.g, c.b, c.a};
            colours->SetTypedTuple(static_cast<vtkIdType>(n), rgba);
        }
        poly->GetPointData()->SetScalars(colours);
    }
    return poly;
}

vtkSmartPointer<vtkPolyData> LinesPolyData(const std::vector<SceneLine>& lines) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (const SceneLine& l : lines) {
        const vtkIdType ids[2] = {points->InsertNextPoint(l.a.data()),
                                  points->InsertNextPoint(l.b.data())};
        cells->InsertNextCell(2, ids);
    }
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetLines(cells);
    return poly;
}

// x red, y green, z blue.
vtkSmartPointer<vtkPolyData> AxesPolyData(const ObjectAxes& axes) {
    auto poly = LinesPolyData({axes.x, axes.y, axes.z});
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetNumberOfComponents(4);
    static constexpr unsigned char kColours[3][4] = {
        {255, 0, 0, 255}, {0, 160, 0, 255}, {0, 0, 255, 255}};
    for (const auto& c : kColours) colours->InsertNextTypedTuple(c);
    poly->GetCellData()->SetScalars(colours);
    return poly;
}

vtkSmartPointer<vtkPolyData> CloudPolyData(const std::vector<CloudPoint>& cloud) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetNumberOfComponents(4);
    for (const CloudPoint& p : cloud) {
        const vtkIdType id = points->InsertNextPoint(p.position.data());
        verts->InsertNextCell(1, &id);
        const unsigned char rgba[4] = {p.colour.r, p.colour.g, p.colour.b, 128};
        colours->InsertNextTypedTuple(rgba);
    }
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetVerts(verts);
    poly->GetPointData()->SetScalars(colours);
    return poly;
}

void SetPoly(vtkActor* actor, vtkPolyData* poly, bool scalars) {
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(poly);
    mapper->SetScalarVisibility(scalars);
    mapper->SetColorModeToDirectScalars();
    actor->SetMapper(mapper);
}

} // namespace

struct TfrmVisualResult::Pipeline {
    vtkNew<vtkGenericOpenGLRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    vtkNew<vtkActor> room, microphone, micStick, driverCone, driverSphere, enclosure, cloud;
    std::array<vtkNew<vtkActor>, 3> layers, grids;
    std::array<vtkNew<vtkActor>, 6> axes; // in the order of AxesObject
    vtkNew<vtkTextActor> watermark, frequency;
};

TfrmVisualResult::TfrmVisualResult(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmVisualResult"));
    setWindowTitle(QStringLiteral("Visual Result"));
    resize(597, 418);
    BuildControls();
    // The side panel's texts set the least size: in a larger font the window
    // grows rather than squeezing them.
    setMinimumSize(layout()->totalMinimumSize().expandedTo(QSize(460, 320)));
    resize(size().expandedTo(minimumSize()));
}

TfrmVisualResult::~TfrmVisualResult() = default;

void TfrmVisualResult::BuildControls() {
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
    viewHost_->installEventFilter(this);
    popupMenu_ = InstallVisualPopupMenu(*this, viewHost_);
    body->addWidget(viewHost_, 1);

    auto* pnlLeft = new QWidget(this);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    auto* panelLayout = new QVBoxLayout(pnlLeft);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    pgcMain = new QTabWidget(pnlLeft);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    pgcMain->setTabPosition(QTabWidget::East);
    panelLayout->addWidget(pgcMain);
    body->addWidget(pnlLeft);

    // Data
    auto* dataPage = new QWidget;
    auto* dataLayout = new QVBoxLayout(dataPage);
    auto* group = new QGroupBox(QStringLiteral(" Data "), dataPage);
    group->setObjectName(QStringLiteral("srDataTypeBox"));
    auto* groupLayout = new QVBoxLayout(group);
    srDataType = new QButtonGroup(this);
    srDataType->setObjectName(QStringLiteral("srDataType"));
    const char* names[] = {"Waves", "SPL", "Phase"};
    for (int n = 0; n < 3; ++n) {
        auto* radio = new QRadioButton(QString::fromLatin1(names[n]), group);
        radio->setChecked(n == 0);
        srDataType->addButton(radio, n);
        groupLayout->addWidget(radio);
    }
    dataLayout->addWidget(group);
    dataLayout->addWidget(new QLabel(QStringLiteral("Freq"), dataPage));
    lbFreq = new QListWidget(dataPage);
    lbFreq->setObjectName(QStringLiteral("lbFreq"));
    dataLayout->addWidget(lbFreq, 1);
    pgcMain->addTab(dataPage, QStringLiteral("Data"));

    // Layers
    auto* layers = new QWidget;
    auto* layersLayout = new QFormLayout(layers);
    cbXYvisible = Box(QStringLiteral("cbXYvisible"), QStringLiteral("Visible"), true, layers);
    cbXZvisible = Box(QStringLiteral("cbXZvisible"), QStringLiteral("Visible"), false, layers);
    cbYZvisible = Box(QStringLiteral("cbYZvisible"), QStringLiteral("Visible"), false, layers);
    cbShowGridXY = Box(QStringLiteral("cbShowGridXY"), QStringLiteral("Show Grid"), false, layers);
    cbShowGridXZ = Box(QStringLiteral("cbShowGridXZ"), QStringLiteral("Show Grid"), false, layers);
    cbShowGridYZ = Box(QStringLiteral("cbShowGridYZ"), QStringLiteral("Show Grid"), false, layers);
    layersLayout->addRow(QStringLiteral("XY"), cbXYvisible);
    layersLayout->addRow(QString(), cbShowGridXY);
    layersLayout->addRow(QStringLiteral("XZ"), cbXZvisible);
    layersLayout->addRow(QString(), cbShowGridXZ);
    layersLayout->addRow(QStringLiteral("YZ"), cbYZvisible);
    layersLayout->addRow(QString(), cbShowGridYZ);
    cbRelative = Box(QStringLiteral("cbRelative"), QStringLiteral("Relative"), false, layers);
    cb3Dwave = Box(QStringLiteral("cb3Dwave"), QStringLiteral("3D"), true, layers);
    cbColored = Box(QStringLiteral("cbColored"), QStringLiteral("Colored"), false, layers);
    layersLayout->addRow(cbRelative);
    layersLayout->addRow(cb3Dwave);
    layersLayout->addRow(cbColored);
    sCheckBox10 = Box(QStringLiteral("sCheckBox10"), QStringLiteral("Show Axes"), false, layers);
    layersLayout->addRow(sCheckBox10);
    tbScale = Track(QStringLiteral("tbScale"), 0, 10, 3, layers);
    tbColorTrans = Track(QStringLiteral("tbColorTrans"), 1, 10, 9, layers);
    layersLayout->addRow(QStringLiteral("Scale"), tbScale);
    layersLayout->addRow(QStringLiteral("Transparency"), tbColorTrans);
    pgcMain->addTab(layers, QStringLiteral("Layers"));

    // Color
    auto* color = new QWidget;
    auto* colorLayout = new QFormLayout(color);
    cbColormaps = new QComboBox(color);
    cbColormaps->setObjectName(QStringLiteral("cbColormaps"));
    cbColormaps->addItem(QStringLiteral("Default"));
    colorLayout->addRow(QStringLiteral("Color map"), cbColormaps);
    lbColorMax = new QLabel(color);
    lbColorMid = new QLabel(color);
    lbColorMin = new QLabel(color);
    lbColorMax->setObjectName(QStringLiteral("lbColorMax"));
    lbColorMid->setObjectName(QStringLiteral("lbColorMid"));
    lbColorMin->setObjectName(QStringLiteral("lbColorMin"));
    imgColormap = new TColorBar(color);
    imgColormap->setObjectName(QStringLiteral("imgColormap"));
    imgColormap->setFixedSize(39, 255);
    // The extremes sit beside the bar: maximum at its top, minimum at its foot.
    auto* labels = new QVBoxLayout;
    labels->addWidget(lbColorMax, 0, Qt::AlignTop);
    labels->addStretch(1);
    labels->addWidget(lbColorMid);
    labels->addStretch(1);
    labels->addWidget(lbColorMin, 0, Qt::AlignBottom);
    auto* barRow = new QHBoxLayout;
    barRow->addWidget(imgColormap);
    barRow->addLayout(labels, 1);
    colorLayout->addRow(barRow);
    pgcMain->addTab(color, QStringLiteral("Color"));

    // Mic
    auto* mic = new QWidget;
    auto* micLayout = new QVBoxLayout(mic);
    cbMicVisible = Box(QStringLiteral("cbMicVisible"), QStringLiteral("Visible"), true, mic);
    micLayout->addWidget(cbMicVisible);
    sCheckBox4 = Box(QStringLiteral("sCheckBox4"), QStringLiteral("Show Axes"), false, mic);
    micLayout->addWidget(sCheckBox4);
    auto* position = new QGroupBox(QStringLiteral("Position (cm)"), mic);
    auto* positionLayout = new QFormLayout(position);
    // Wide ranges: a typed cell beyond the room is clamped, not refused.
    seMicX = Spin(QStringLiteral("seMicX"), 0, 1000000, 20, position);
    seMicY = Spin(QStringLiteral("seMicY"), 0, 1000000, 20, position);
    seMicZ = Spin(QStringLiteral("seMicZ"), 0, 1000000, 20, position);
    positionLayout->addRow(QStringLiteral("X"), seMicX);
    positionLayout->addRow(QStringLiteral("Y"), seMicY);
    positionLayout->addRow(QStringLiteral("Z"), seMicZ);
    btnUpdateMic = new QPushButton(QStringLiteral("<"), position);
    btnUpdateMic->setObjectName(QStringLiteral("btnUpdateMic"));
    positionLayout->addRow(btnUpdateMic);
    micLayout->addWidget(position);
    seDistance = Spin(QStringLiteral("seDistance"), -1000000, 1000000, 20, mic);
    btnUpdateMicDistance = new QPushButton(QStringLiteral("<"), mic);
    btnUpdateMicDistance->setObjectName(QStringLiteral("btnUpdateMicDistance"));
    // The label above its box: beside it the row is wider than the panel.
    micLayout->addWidget(new QLabel(QStringLiteral("Driver Distance"), mic));
    NarrowToText(btnUpdateMicDistance);
    auto* distanceRow = new QHBoxLayout;
    distanceRow->addWidget(seDistance);
    distanceRow->addWidget(btnUpdateMicDistance);
    micLayout->addLayout(distanceRow);
    micLayout->addStretch(1);
    pgcMain->addTab(mic, QStringLiteral("Mic"));

    // Driver
    auto* driver = new QWidget;
    auto* driverLayout = new QFormLayout(driver);
    cbDriverVisible =
        Box(QStringLiteral("cbDriverVisible"), QStringLiteral("Visible"), true, driver);
    tbDriverTrans = Track(QStringLiteral("tbDriverTrans"), 1, 10, 10, driver);
    sCheckBox6 = Box(QStringLiteral("sCheckBox6"), QStringLiteral("Show Axes"), false, driver);
    driverLayout->addRow(cbDriverVisible);
    driverLayout->addRow(sCheckBox6);
    driverLayout->addRow(QStringLiteral("Transparency"), tbDriverTrans);
    pgcMain->addTab(driver, QStringLiteral("Driver"));

    // Box
    auto* box = new QWidget;
    auto* boxLayout = new QFormLayout(box);
    cbEnclosureVisible =
        Box(QStringLiteral("cbEnclosureVisible"), QStringLiteral("Visible"), false, box);
    tbBoxTrans = Track(QStringLiteral("tbBoxTrans"), 1, 10, 8, box);
    sCheckBox8 = Box(QStringLiteral("sCheckBox8"), QStringLiteral("Show Axes"), false, box);
    boxLayout->addRow(cbEnclosureVisible);
    boxLayout->addRow(sCheckBox8);
    boxLayout->addRow(QStringLiteral("Transparency"), tbBoxTrans);
    pgcMain->addTab(box, QStringLiteral("Box"));

    // Cloud
    auto* cloud = new QWidget;
    auto* cloudLayout = new QFormLayout(cloud);
    edMeshLevel1 = new QLineEdit(QStringLiteral("70.00"), cloud);
    edMeshLevel1->setObjectName(QStringLiteral("edMeshLevel1"));
    edMeshLevel2 = new QLineEdit(QStringLiteral("100.00"), cloud);
    edMeshLevel2->setObjectName(QStringLiteral("edMeshLevel2"));
    edPointSize = Spin(QStringLiteral("edPointSize"), 1, 16, 8, cloud);
    btnMesh = new QPushButton(QStringLiteral("Show"), cloud);
    btnMesh->setObjectName(QStringLiteral("btnMesh"));
    cloudLayout->addRow(edMeshLevel1);
    cloudLayout->addRow(new QLabel(QStringLiteral(">Data<"), cloud));
    cloudLayout->addRow(edMeshLevel2);
    cloudLayout->addRow(QStringLiteral("Point Size"), edPointSize);
    cloudLayout->addRow(btnMesh);
    pgcMain->addTab(cloud, QStringLiteral("Cloud"));
    pgcMain->setCurrentIndex(0);
    // As wide as the widest page's texts need, 190 at the least: a fixed
    // width cut them short.
    pnlLeft->setFixedWidth(std::max(190, pnlLeft->minimumSizeHint().width()));

    stb = new QStatusBar(this);
    stb->setObjectName(QStringLiteral("stb"));
    stb->setSizeGripEnabled(false);
    // The frequency, an unused panel and the field's extremes, each as wide
    // as its text: fixed widths cut the extremes off in a tiled window.
    for (std::size_t n = 0; n < 3; ++n) {
        stbPanels[n] = new QLabel(stb);
        stb->addWidget(stbPanels[n]);
    }
    stbPanels[0]->setMinimumWidth(80);
    outer->addWidget(stb);

    // Handlers.
    connect(srDataType, &QButtonGroup::idClicked, this, [this](int id) {
        scene_.field = static_cast<FieldKind>(id);
        ShowResultInfo();
        RebuildLayers();
    });
    // Mouse and keyboard alike move the current row.
    connect(lbFreq, &QListWidget::currentRowChanged, this,
            [this](int row) { SelectFrequency(row); });
    for (QCheckBox* b :
         {cbXYvisible, cbXZvisible, cbYZvisible, cbShowGridXY, cbShowGridXZ, cbShowGridYZ,
          cbMicVisible, cbDriverVisible, sCheckBox10, sCheckBox4, sCheckBox6, sCheckBox8})
        connect(b, &QCheckBox::toggled, this, [this] { Render(); });
    connect(cbRelative, &QCheckBox::toggled, this, [this](bool on) {
        scene_.relative = on;
        UpdateScales();
    });
    connect(tbScale, &QSlider::valueChanged, this, [this] { UpdateScales(); });
    connect(cb3Dwave, &QCheckBox::toggled, this, [this](bool on) {
        scene_.threeD = on;
        RebuildLayers();
    });
    connect(cbColored, &QCheckBox::toggled, this, [this] { Render(); });
    connect(cbColormaps, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { cbColormapsChange(); });
    connect(tbColorTrans, &QSlider::valueChanged, this, [this] { cbColormapsChange(); });
    connect(cbEnclosureVisible, &QCheckBox::toggled, this, [this] { UpdateEnclosure(); });
    connect(tbDriverTrans, &QSlider::valueChanged, this, [this](int alpha) {
        if (TMaterial* m = materials_.Find(QStringLiteral("Driver"))) {
            m->front.diffuse.a = static_cast<float>(alpha) / 10;
            m->back.diffuse.a = static_cast<float>(alpha) / 10;
        }
        Render();
    });
    connect(tbBoxTrans, &QSlider::valueChanged, this, [this](int alpha) {
        if (TMaterial* m = materials_.Find(QStringLiteral("Enclosure")))
            m->front.diffuse.a = static_cast<float>(alpha) / 10;
        Render();
    });
    connect(btnUpdateMic, &QPushButton::clicked, this, [this] {
        scene_.PlaceMicrophoneAtCell(seMicX->value(), seMicY->value(), seMicZ->value());
        MicrophoneToProject();
    });
    connect(btnUpdateMicDistance, &QPushButton::clicked, this, [this] {
        scene_.PlaceMicrophoneAtDistance(seDistance->value());
        MicrophoneToProject();
    });
    connect(btnMesh, &QPushButton::clicked, this, [this] { ShowCloud(); });
}

void TfrmVisualResult::SetProject(TTarvoProject* project) {
    project_ = project;
    // A detached window keeps nothing that points into the old project.
    if (!project_) {
        lbFreq->clear();
        ShowResultInfo();
        RebuildLayers();
        return;
    }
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
    cbColormapsChange();
}

void TfrmVisualResult::cbColormapsChange() {
    QString error;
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
    RebuildLayers();
}

void TfrmVisualResult::ResultsChanged(TTarvoProject* project) {
    if (project && project == project_) ShowResults();
}

void TfrmVisualResult::ProjectChanged(TTarvoProject* project) {
    if (project && project == project_) SetupScene();
}

void TfrmVisualResult::SetupScene() {
    if (!project_) return;
    scene_.Setup(*project_);
    if (!framed_) {
        // The first room seen is framed to fill the view; later changes keep
        // the camera where the user left it.
        layout()->activate();
        QSize view = viewHost_->size();
        if (view.width() < 60 || view.height() < 60)
            view = QSize(width() - 190, height() - stb->sizeHint().height());
        scene_.Resize(width());
        framed_ = scene_.FrameRoom(scene_.ViewAngle(view.height()),
                                   view.width() / std::max(1.0, double(view.height())));
    }
    MicrophoneToProject();
    UpdateEnclosure();
    ShowResultInfo();
    RebuildLayers();
}

void TfrmVisualResult::ShowResults() {
    if (!project_) return;
    {
        // The list shows the project's selection; filling it selects nothing.
        const QSignalBlocker block(lbFreq);
        lbFreq->clear();
        for (const FrequencyItem& item : project_->FillFrequencyList())
            lbFreq->addItem(QString::fromStdString(item.text));
        const int current = project_->Data.CurrentIndex;
        lbFreq->setCurrentRow(current >= 0 && current < lbFreq->count() ? current : -1);
    }
    UpdateScales();
    ShowResultInfo();
}

void TfrmVisualResult::SelectFrequency(int row) {
    if (!project_ || row < 0 || row >= project_->Data.Count()) return;
    try {
        project_->Data.Select(row);
    } catch (const std::exception& e) {
        // Writing the previous result's file failed; the new one is selected.
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(e.what()));
    }
    ShowResultInfo();
    RebuildLayers();
}

void TfrmVisualResult::UpdateScales() {
    if (project_)
        scene_.UpdateScales(tbScale->value(), project_->Data);
    else
        scene_.UpdateScales(tbScale->value(), TTarvoData{});
    RebuildLayers();
}

void TfrmVisualResult::RebuildLayers(int which) {
    for (std::size_t n = 0; n < 3; ++n)
        if (which & (1 << n)) layerStale_[n] = true;
    Render();
}

const LayerSamples& TfrmVisualResult::Layer(LayerKind layer) {
    const auto n = static_cast<std::size_t>(layer);
    if (layerStale_[n]) {
        layers_[n] = scene_.SampleLayer(layer, project_);
        layerStale_[n] = false;
    }
    return layers_[n];
}

void TfrmVisualResult::ShowResultInfo() {
    const TTarvoSingleFreq* result = project_ ? project_->Data.Current() : nullptr;
    const int current = project_ ? project_->Data.CurrentIndex : -1;
    if (!result || current < 0 || lbFreq->count() != project_->Data.Count()) {
        for (QLabel* l : {lbColorMax, lbColorMin, lbColorMid, stbPanels[0], stbPanels[2]})
            l->clear();
        const QSignalBlocker block(lbFreq);
        lbFreq->setCurrentRow(-1);
        return;
    }
    stbPanels[0]->setText(lbFreq->item(current)->text());
    const int field = static_cast<int>(scene_.field);
    const float mins[3] = {result->WavesMin, result->SPLMin, result->PhaseMin};
    const float maxs[3] = {result->WavesMax, result->SPLMax, result->PhaseMax};
    const double lo = static_cast<double>(mins[field]), hi = static_cast<double>(maxs[field]);
    stbPanels[2]->setText(QString::fromStdString(result->FieldText(field)));
    lbColorMax->setText(QString::fromStdString(FormatFixed(hi, 2)));
    lbColorMin->setText(QString::fromStdString(FormatFixed(lo, 2)));
    lbColorMid->setText(QString::fromStdString(FormatFixed((hi + lo) / 2, 2)));
    edMeshLevel1->setText(QString::fromStdString(FormatFixed(hi - (hi - lo) * 0.1, 2)));
    edMeshLevel2->setText(QString::fromStdString(FormatFixed(hi, 2)));
}

void TfrmVisualResult::MicrophoneToProject() {
    if (!project_) return;
    const Cell c = scene_.MicrophoneToProject(*project_);
    seMicX->setValue(c.i);
    seMicY->setValue(c.j);
    seMicZ->setValue(c.k);
    seDistance->setValue(scene_.MicrophoneDistance());
    Render();
    emit microphoneMoved();
}

bool TfrmVisualResult::AxesShown(AxesObject object) const {
    switch (object) {
    case AxesObject::LayerXY:
        return sCheckBox10->isChecked() && cbXYvisible->isChecked();
    case AxesObject::LayerXZ:
        return sCheckBox10->isChecked() && cbXZvisible->isChecked();
    case AxesObject::LayerYZ:
        return sCheckBox10->isChecked() && cbYZvisible->isChecked();
    case AxesObject::Microphone:
        return sCheckBox4->isChecked() && cbMicVisible->isChecked();
    case AxesObject::Driver:
        return sCheckBox6->isChecked() && cbDriverVisible->isChecked();
    case AxesObject::Enclosure:
        return sCheckBox8->isChecked();
    }
    return false;
}

void TfrmVisualResult::UpdateEnclosure() {
    enclosure_ = {};
    if (project_ && cbEnclosureVisible->isChecked()) {
        try {
            const EnclosurePreview preview = project_->Enclosure.BuildPreview();
            scene_.PlaceEnclosure(preview.markerPosition);
            enclosure_ = scene_.EnclosureBoxes(preview);
        } catch (const std::exception&) {
            enclosure_ = {}; // a layer that cannot be read shows no box
        }
    }
    Render();
}

void TfrmVisualResult::ShowCloud() {
    bool ok1 = false, ok2 = false;
    const float l1 = edMeshLevel1->text().trimmed().toFloat(&ok1);
    const float l2 = edMeshLevel2->text().trimmed().toFloat(&ok2);
    const TTarvoSingleFreq* result = project_ ? project_->Data.Current() : nullptr;
    if (!result) return;
    // A level that is not a number lets no value in.
    cloud_ = ok1 && ok2 ? scene_.Cloud(*result, l1, l2) : std::vector<CloudPoint>{};
    cloudPointSize_ = edPointSize->value();
    Render();
}

void TfrmVisualResult::ViewMouseDown(const QPoint& pos) {
    if (vtk_) vtk_->setFocus();
    lastMouse_ = pos;
}

void TfrmVisualResult::ViewMouseMove(const QPoint& pos, Qt::MouseButtons buttons,
                                     Qt::KeyboardModifiers keys) {
    const int dx = lastMouse_.x() - pos.x();
    const int dy = lastMouse_.y() - pos.y();
    lastMouse_ = pos;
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
        RebuildLayers(scene_.DragLayers(dx, dy, ctrl));
    }
}

void TfrmVisualResult::ViewWheel(int delta) {
    scene_.Wheel(delta);
    Render();
}

void TfrmVisualResult::wheelEvent(QWheelEvent* event) {
    ViewWheel(event->angleDelta().y());
    event->accept();
}

void TfrmVisualResult::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scene_.Resize(width());
    Render();
}

void TfrmVisualResult::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    EnsureRenderer();
}

bool TfrmVisualResult::eventFilter(QObject* watched, QEvent* event) {
    if (watched == vtk_ || watched == viewHost_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            ViewMouseDown(m->pos());
            if (m->button() == Qt::RightButton) {
                rightPress_ = m->pos();
                rightDragged_ = false;
            }
            return true;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(event);
            if ((m->buttons() & Qt::RightButton) &&
                (m->pos() - rightPress_).manhattanLength() > QApplication::startDragDistance())
                rightDragged_ = true;
            ViewMouseMove(m->pos(), m->buttons(), m->modifiers());
            return true;
        }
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
            return watched == vtk_;
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(event);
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

VisualOptions TfrmVisualResult::Options() const {
    VisualOptions o;
    o.visibleXY = cbXYvisible->isChecked();
    o.visibleXZ = cbXZvisible->isChecked();
    o.visibleYZ = cbYZvisible->isChecked();
    o.gridXY = cbShowGridXY->isChecked();
    o.gridXZ = cbShowGridXZ->isChecked();
    o.gridYZ = cbShowGridYZ->isChecked();
    o.relative = cbRelative->isChecked();
    o.threeD = cb3Dwave->isChecked();
    o.colored = cbColored->isChecked();
    o.scale = tbScale->value();
    o.map = cbColormaps->currentText().toStdString();
    o.micVisible = cbMicVisible->isChecked();
    o.driverVisible = cbDriverVisible->isChecked();
    o.enclosureVisible = cbEnclosureVisible->isChecked();
    return o;
}

void TfrmVisualResult::ApplyOptions(const VisualOptions& o) {
    // Each control runs its handler only when its value changes.
    cbXYvisible->setChecked(o.visibleXY);
    cbXZvisible->setChecked(o.visibleXZ);
    cbYZvisible->setChecked(o.visibleYZ);
    cbShowGridXY->setChecked(o.gridXY);
    cbShowGridXZ->setChecked(o.gridXZ);
    cbShowGridYZ->setChecked(o.gridYZ);
    cbRelative->setChecked(o.relative);
    cb3Dwave->setChecked(o.threeD);
    cbColored->setChecked(o.colored);
    tbScale->setValue(o.scale);
    const int map = cbColormaps->findText(QString::fromStdString(o.map));
    if (map >= 0) cbColormaps->setCurrentIndex(map);
    cbMicVisible->setChecked(o.micVisible);
    cbDriverVisible->setChecked(o.driverVisible);
    cbEnclosureVisible->setChecked(o.enclosureVisible);
}

QWidget* TfrmVisualResult::StateWindow() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub;
    return this;
}

void TfrmVisualResult::SaveWindowState(pugi::xml_node element) {
    if (!element) return;
    QWidget* w = StateWindow();
    const Qt::WindowStates state = w->windowState();
    const bool minimized = state & Qt::WindowMinimized;
    const bool maximized = state & Qt::WindowMaximized;
    if (!minimized && !maximized) {
        const QRect g = w->geometry();
        SetChildText(element, "Top", FormatInt(g.top()));
        SetChildText(element, "Left", FormatInt(g.left()));
        SetChildText(element, "Width", FormatInt(g.width()));
        SetChildText(element, "Height", FormatInt(g.height()));
    }
    SetChildText(element, "winState", FormatInt(minimized ? 1 : maximized ? 2 : 0));
    SaveVisualOptions(element, Options());
}

void TfrmVisualResult::LoadWindowState(pugi::xml_node element) {
    if (!element) return;
    const auto readInt = [&](const char* name, int32_t& out) {
        pugi::xml_node n = element.child(name);
        return n && ParseInt(n.text().as_string(), out);
    };
    if (element.child("Left")) {
        int32_t width = 0, height = 0, top = 0, left = 0, state = 0;
        if (!readInt("Width", width) || !readInt("Height", height) || !readInt("Top", top) ||
            !readInt("Left", left)) {
            update();
            return;
        }
        QWidget* w = StateWindow();
        const QRect geometry = StoredBounds(*w, left, top, width, height);
        if (!readInt("winState", state)) {
            w->setGeometry(geometry);
            update();
            return;
        }
        const Qt::WindowStates wanted = state == 1   ? Qt::WindowMinimized
                                        : state == 2 ? Qt::WindowMaximized
                                                     : Qt::WindowNoState;
        // Leaving a maximized state restores the bounds it had before, so a
        // normal window takes its state first and then its bounds; the others
        // keep the bounds as the ones to restore to.
        if (wanted == Qt::WindowNoState) {
            if (w->windowState() != wanted) w->setWindowState(wanted);
            w->setGeometry(geometry);
        } else {
            if (w->windowState() != Qt::WindowNoState) w->setWindowState(Qt::WindowNoState);
            w->setGeometry(geometry);
            w->setWindowState(wanted);
        }
    }
    VisualOptions options = Options();
    LoadVisualOptions(element, options);
    ApplyOptions(options);
    update();
}

// Drawing --------------------------------------------------------------------

void TfrmVisualResult::EnsureRenderer() {
    if (vtk_ || !VtkViewsAvailable()) return;
    pipeline_ = std::make_unique<Pipeline>();
    Pipeline& p = *pipeline_;
    p.renderer->SetBackground(0xE6 / 255.0, 0xE6 / 255.0, 0xE6 / 255.0);
    p.renderer->SetUseDepthPeeling(false);
    p.window->AddRenderer(p.renderer);
    vtk_ = CreateVtkView(viewHost_, p.window, this);

    for (vtkActor* a : {p.room.Get(), p.microphone.Get(), p.micStick.Get(), p.driverCone.Get(),
                        p.driverSphere.Get(), p.enclosure.Get(), p.cloud.Get()})
        p.renderer->AddActor(a);
    for (std::size_t n = 0; n < 3; ++n) {
        p.renderer->AddActor(p.layers[n]);
        p.renderer->AddActor(p.grids[n]);
        p.grids[n]->GetProperty()->SetColor(0, 0, 1);
        p.grids[n]->GetProperty()->LightingOff();
    }
    for (auto& a : p.axes) {
        a->GetProperty()->LightingOff();
        p.renderer->AddActor(a);
    }
    p.micStick->GetProperty()->SetColor(0, 0, 0);
    p.cloud->GetProperty()->SetRepresentationToPoints();
    p.cloud->GetProperty()->LightingOff();
    for (vtkTextActor* t : {p.watermark.Get(), p.frequency.Get()}) {
        t->GetTextProperty()->SetFontFamilyToArial(); // Verdana is not built in
        t->GetTextProperty()->SetFontSize(11);
        // Dark on the light background; the shadow (light for dark text)
        // keeps it readable over a layer.
        t->GetTextProperty()->SetColor(0.1, 0.1, 0.1);
        t->GetTextProperty()->ShadowOn();
        p.renderer->AddActor2D(t);
    }
    p.watermark->SetInput(kWatermarkText);
    p.watermark->GetTextProperty()->SetJustificationToRight();
    for (auto& s : layerStale_) s = true;
    Render();
}

void TfrmVisualResult::SyncActors() {
    Pipeline& p = *pipeline_;
    vtkNew<vtkOutlineSource> outline;
    outline->SetBounds(-scene_.Hy(), scene_.Hy(), -scene_.Hz(), scene_.Hz(), -scene_.Hx(),
                       scene_.Hx());
    outline->Update();
    SetPoly(p.room, outline->GetOutput(), false);

    const Vec3& m = scene_.Microphone();
    vtkNew<vtkSphereSource> sphere;
    sphere->SetCenter(m.data());
    sphere->SetRadius(1);
    sphere->Update();
    SetPoly(p.microphone, sphere->GetOutput(), false);
    vtkNew<vtkConeSource> stick;
    stick->SetCenter(m[0] - 1.5, m[1], m[2]);
    stick->SetRadius(0.8);
    stick->SetHeight(3);
    stick->SetDirection(1, 0, 0);
    stick->Update();
    SetPoly(p.micStick, stick->GetOutput(), false);
    p.microphone->SetVisibility(cbMicVisible->isChecked());
    p.micStick->SetVisibility(cbMicVisible->isChecked());

    // The cone opens towards scene -z, the side the driver distance measures.
    const Vec3& d = scene_.Driver();
    const double r = scene_.DriverRadius();
    vtkNew<vtkConeSource> cone;
    cone->SetCenter(d[0], d[1], d[2] + 0.75);
    cone->SetDirection(0, 0, 1);
    cone->SetHeight(3);
    cone->SetRadius(r);
    cone->SetResolution(32);
    cone->CappingOff();
    cone->Update();
    SetPoly(p.driverCone, cone->GetOutput(), false);
    vtkNew<vtkSphereSource> cap;
    cap->SetCenter(d[0], d[1], d[2] + 0.5);
    cap->SetRadius(r / 4);
    cap->Update();
    SetPoly(p.driverSphere, cap->GetOutput(), false);
    for (vtkActor* a : {p.driverCone.Get(), p.driverSphere.Get()})
        a->SetVisibility(cbDriverVisible->isChecked());

    SetPoly(p.enclosure, BoxesPolyData(enclosure_), false);
    p.enclosure->SetVisibility(enclosure_.Count() > 0);

    const bool visible[3] = {cbXYvisible->isChecked(), cbXZvisible->isChecked(),
                             cbYZvisible->isChecked()};
    const bool grids[3] = {cbShowGridXY->isChecked(), cbShowGridXZ->isChecked(),
                           cbShowGridYZ->isChecked()};
    const bool colored = cbColored->isChecked();
    for (std::size_t n = 0; n < 3; ++n) {
        const auto kind = static_cast<LayerKind>(n);
        p.layers[n]->SetVisibility(visible[n]);
        // Hidden layers are not sampled: big rooms make that expensive.
        if (visible[n]) SetPoly(p.layers[n], LayerPolyData(Layer(kind), colored), colored);
        p.grids[n]->SetVisibility(visible[n] && grids[n]);
        if (visible[n] && grids[n])
            SetPoly(p.grids[n], LinesPolyData(scene_.GridLines(kind)), false);
    }

    for (std::size_t n = 0; n < p.axes.size(); ++n) {
        const auto object = static_cast<AxesObject>(n);
        const bool shown = AxesShown(object);
        p.axes[n]->SetVisibility(shown);
        if (shown) SetPoly(p.axes[n], AxesPolyData(scene_.Axes(object)), true);
    }

    ApplyMaterials();

    SetPoly(p.cloud, CloudPolyData(cloud_), true);
    p.cloud->GetProperty()->SetPointSize(static_cast<float>(cloudPointSize_));
    p.cloud->SetVisibility(!cloud_.empty());

    const int w = vtk_->width(), h = vtk_->height();
    p.watermark->SetPosition(w - 4, 8);
    p.frequency->SetPosition(5, 8);
    QListWidgetItem* item = lbFreq->currentItem();
    p.frequency->SetInput(item && lbFreq->currentRow() >= 0 ? item->text().toUtf8().constData()
                                                            : "");

    const VisualCamera& c = scene_.Camera();
    vtkCamera* camera = p.renderer->GetActiveCamera();
    camera->SetFocalPoint(c.target.data());
    camera->SetPosition(c.position.data());
    camera->SetViewUp(c.up.data());
    camera->SetViewAngle(scene_.ViewAngle(h));
    p.renderer->ResetCameraClippingRange();
}

void TfrmVisualResult::ApplyMaterials() {
    Pipeline& p = *pipeline_;
    // A name the library lacks gets the 3D kit's plain default look.
    static const TMaterial kPlain;
    const auto look = [this](const char* name, vtkActor* actor) {
        const TMaterial* m = materials_.Find(QString::fromLatin1(name));
        if (actor->GetBackfaceProperty() == nullptr) {
            vtkNew<vtkProperty> back;
            actor->SetBackfaceProperty(back);
        }
        ApplyMaterial(m ? *m : kPlain, actor->GetProperty(), actor->GetBackfaceProperty());
    };
    look("Room", p.room);
    look("Microphone", p.microphone);
    look("Driver", p.driverCone);
    look("Driver", p.driverSphere);
    look("Enclosure", p.enclosure);
    for (auto& layer : p.layers) look("Layers", layer);
}

void TfrmVisualResult::Render() {
    if (!pipeline_ || !vtk_) return;
    SyncActors();
    RenderVtkView(vtk_, pipeline_->window);
}

QImage TfrmVisualResult::TakeSnapshot() {
    if (!vtk_) return {};
    SyncActors();
    // The frame already carries the overlay's text actors.
    return ComposeSnapshot(vtk_->grabFramebuffer(), ColorTable(),
                           {lbColorMax->text(), lbColorMin->text(), false, {}});
}

} // namespace aurivo
