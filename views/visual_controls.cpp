/*
 * Builds the visual result window's side panel of seven tabs and its status bar, storing each
 * widget in the struct's public pointers under the window's names. BuildPanel must run before
 * Bind, ReadDisplay, Options or ApplyOptions, since they dereference those pointers. Bind first
 * copies the controls' present state into the scene. It then connects each control so a change
 * writes its part into that same scene and calls the callback with a VisualChange and a value.
 * Options and ApplyOptions move the display settings between the controls and a VisualOptions
 * record, and applying them goes through the widgets' setters.
 */
#include "visual_controls.h"

#include "color_bar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace aurivo {

namespace {

// The object name is the same as the member the box is stored in.
QCheckBox* Box(const QString& name, const QString& text, bool on, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(on);
    return box;
}

// A push button as narrow as its text: the style's usual minimum width would
// push a one-character button out of the side panel.
void NarrowToText(QPushButton* button) {
    // The padding is the button margin plus the frame width, counted on both sides. Example: a 7
    // px "<" with margin 6 and frame 2 gives 7 + 2 × 8 = 23 px at most.
    const QStyle* style = button->style();
    const int padding = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                        style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    button->setMaximumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 2 * padding);
}

// Range before value: setValue clamps to the current range, so order matters for any value beyond
// the default.
QSlider* Track(const QString& name, int lo, int hi, int value, QWidget* parent) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

// Range before value: a QSpinBox starts at 0 to 99, and a value set first would be clamped to it.
QSpinBox* Spin(const QString& name, int lo, int hi, int value, QWidget* parent) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

} // namespace

QWidget* VisualControls::BuildPanel(QWidget* window) {
    auto* pnlLeft = new QWidget(window);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    auto* panelLayout = new QVBoxLayout(pnlLeft);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    // Tabs on the east side of the panel.
    pgcMain = new QTabWidget(pnlLeft);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    pgcMain->setTabPosition(QTabWidget::East);
    panelLayout->addWidget(pgcMain);

    // Data
    auto* dataPage = new QWidget;
    auto* dataLayout = new QVBoxLayout(dataPage);
    auto* group = new QGroupBox(QStringLiteral(" Data "), dataPage);
    group->setObjectName(QStringLiteral("srDataTypeBox"));
    auto* groupLayout = new QVBoxLayout(group);
    // QButtonGroup is no widget, so its parent is the window. Ids 0 to 2 are cast to FieldKind in
    // Bind, so this order must match that enum.
    srDataType = new QButtonGroup(window);
    srDataType->setObjectName(QStringLiteral("srDataType"));
    const char* names[] = {"Waves", "SPL", "Phase"};
    for (int n = 0; n < 3; ++n) {
        auto* radio = new QRadioButton(QString::fromLatin1(names[n]), group);
        // Waves starts checked, so checkedId is 0 when Bind first reads it.
        radio->setChecked(n == 0);
        srDataType->addButton(radio, n);
        groupLayout->addWidget(radio);
    }
    dataLayout->addWidget(group);
    dataLayout->addWidget(new QLabel(QStringLiteral("Freq"), dataPage));
    lbFreq = new QListWidget(dataPage);
    lbFreq->setObjectName(QStringLiteral("lbFreq"));
    // Stretch 1 gives the frequency list the spare height of the page.
    dataLayout->addWidget(lbFreq, 1);
    pgcMain->addTab(dataPage, QStringLiteral("Data"));

    // Layers
    auto* layers = new QWidget;
    auto* layersLayout = new QFormLayout(layers);
    // Only the XY layer is visible at first. No grid or axes are shown.
    cbXYvisible = Box(QStringLiteral("cbXYvisible"), QStringLiteral("Visible"), true, layers);
    cbXZvisible = Box(QStringLiteral("cbXZvisible"), QStringLiteral("Visible"), false, layers);
    cbYZvisible = Box(QStringLiteral("cbYZvisible"), QStringLiteral("Visible"), false, layers);
    cbShowGridXY = Box(QStringLiteral("cbShowGridXY"), QStringLiteral("Show Grid"), false, layers);
    cbShowGridXZ = Box(QStringLiteral("cbShowGridXZ"), QStringLiteral("Show Grid"), false, layers);
    cbShowGridYZ = Box(QStringLiteral("cbShowGridYZ"), QStringLiteral("Show Grid"), false, layers);
    layersLayout->addRow(QStringLiteral("XY"), cbXYvisible);
    // The empty label puts each grid box under its layer's row.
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
    // Scale runs 0 to 10 from 3. Colour transparency runs 1 to 10 from 9.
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
    // "Default" is the only entry, and ApplyOptions can select only names present here.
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
    // The stretches on both sides of the middle label keep it halfway along the bar.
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
    // Applies the three boxes at once. Nothing moves the microphone while they are being typed.
    btnUpdateMic = new QPushButton(QStringLiteral("<"), position);
    btnUpdateMic->setObjectName(QStringLiteral("btnUpdateMic"));
    positionLayout->addRow(btnUpdateMic);
    micLayout->addWidget(position);
    // Unlike the cells, the distance may be negative.
    seDistance = Spin(QStringLiteral("seDistance"), -1000000, 1000000, 20, mic);
    btnUpdateMicDistance = new QPushButton(QStringLiteral("<"), mic);
    btnUpdateMicDistance->setObjectName(QStringLiteral("btnUpdateMicDistance"));
    // The label above its box: beside it the row is wider than the panel.
    micLayout->addWidget(new QLabel(QStringLiteral("Driver Distance"), mic));
    // Measures the "<" already set, so it must follow the button's text.
    NarrowToText(btnUpdateMicDistance);
    auto* distanceRow = new QHBoxLayout;
    distanceRow->addWidget(seDistance);
    distanceRow->addWidget(btnUpdateMicDistance);
    micLayout->addLayout(distanceRow);
    // Pushes the microphone controls to the top of the page.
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
    // The box starts at 8 and the driver at 10 on the same 1 to 10 scale.
    tbBoxTrans = Track(QStringLiteral("tbBoxTrans"), 1, 10, 8, box);
    sCheckBox8 = Box(QStringLiteral("sCheckBox8"), QStringLiteral("Show Axes"), false, box);
    boxLayout->addRow(cbEnclosureVisible);
    boxLayout->addRow(sCheckBox8);
    boxLayout->addRow(QStringLiteral("Transparency"), tbBoxTrans);
    pgcMain->addTab(box, QStringLiteral("Box"));

    // Cloud
    auto* cloud = new QWidget;
    auto* cloudLayout = new QFormLayout(cloud);
    // Plain text fields: this code neither validates nor binds them. Only the "Show" button
    // reports a change.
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
    // The panel opens on the Data tab.
    pgcMain->setCurrentIndex(0);
    // As wide as the widest page's texts need, 190 at the least: a fixed
    // width cut them short.
    pnlLeft->setFixedWidth(std::max(190, pnlLeft->minimumSizeHint().width()));

    return pnlLeft;
}

QStatusBar* VisualControls::BuildStatusBar(QWidget* window) {
    stb = new QStatusBar(window);
    stb->setObjectName(QStringLiteral("stb"));
    stb->setSizeGripEnabled(false);
    // The frequency, an unused panel and the field's extremes, each as wide
    // as its text: fixed widths cut the extremes off in a tiled window.
    for (std::size_t n = 0; n < 3; ++n) {
        stbPanels[n] = new QLabel(stb);
        stb->addWidget(stbPanels[n]);
    }
    // Only the frequency panel has a floor, 80 px; the others follow their text.
    stbPanels[0]->setMinimumWidth(80);

    return stb;
}

// Rewrites the whole display record, so any one toggle refreshes every flag.
void VisualControls::ReadDisplay(VisualScene& scene) const {
    VisualDisplay& d = scene.display;
    d.layers = {cbXYvisible->isChecked(), cbXZvisible->isChecked(), cbYZvisible->isChecked()};
    d.grids = {cbShowGridXY->isChecked(), cbShowGridXZ->isChecked(), cbShowGridYZ->isChecked()};
    d.colored = cbColored->isChecked();
    d.microphone = cbMicVisible->isChecked();
    d.driver = cbDriverVisible->isChecked();
    d.enclosure = cbEnclosureVisible->isChecked();
    d.layerAxes = sCheckBox10->isChecked();
    d.microphoneAxes = sCheckBox4->isChecked();
    d.driverAxes = sCheckBox6->isChecked();
    d.enclosureAxes = sCheckBox8->isChecked();
}

void VisualControls::Bind(QObject* context, VisualScene& scene,
                          std::function<void(VisualChange, int)> changed) {
    ReadDisplay(scene);
    // checkedId is -1 when no button is checked. The max turns that into 0, the first FieldKind.
    scene.field = static_cast<FieldKind>(std::max(0, srDataType->checkedId()));
    scene.relative = cbRelative->isChecked();
    scene.threeD = cb3Dwave->isChecked();
    // Raw pointer into the caller's scene: it must outlive the connections, which end when context
    // is destroyed.
    VisualScene* s = &scene;
    // Moves changed into one wrapper with a default value of 0. Each connection below holds its
    // own copy.
    const auto tell = [changed = std::move(changed)](VisualChange change, int value = 0) {
        changed(change, value);
    };
    // idClicked fires on clicks, not on setChecked, so only a user's choice of data type is
    // reported here.
    QObject::connect(srDataType, &QButtonGroup::idClicked, context, [s, tell](int id) {
        s->field = static_cast<FieldKind>(id);
        tell(VisualChange::Field, id);
    });
    // Mouse and keyboard alike move the current row.
    QObject::connect(lbFreq, &QListWidget::currentRowChanged, context,
                     [tell](int row) { tell(VisualChange::Frequency, row); });
    // Thirteen boxes share one handler that rereads them all. The enclosure box is bound below,
    // since it reports Enclosure.
    for (QCheckBox* b : {cbXYvisible, cbXZvisible, cbYZvisible, cbShowGridXY, cbShowGridXZ,
                         cbShowGridYZ, cbMicVisible, cbDriverVisible, sCheckBox10, sCheckBox4,
                         sCheckBox6, sCheckBox8, cbColored})
        QObject::connect(b, &QCheckBox::toggled, context, [this, s, tell] {
            ReadDisplay(*s);
            tell(VisualChange::Display);
        });
    QObject::connect(cbRelative, &QCheckBox::toggled, context, [s, tell](bool on) {
        s->relative = on;
        tell(VisualChange::Scales);
    });
    // The scale bar writes nothing into the scene; the window reads its value after Scales.
    QObject::connect(tbScale, &QSlider::valueChanged, context,
                     [tell] { tell(VisualChange::Scales); });
    QObject::connect(cb3Dwave, &QCheckBox::toggled, context, [s, tell](bool on) {
        s->threeD = on;
        tell(VisualChange::Display);
    });
    // qOverload picks the int signal among the combo box's overloads.
    QObject::connect(cbColormaps, qOverload<int>(&QComboBox::currentIndexChanged), context,
                     [tell] { tell(VisualChange::ColorMap); });
    QObject::connect(tbColorTrans, &QSlider::valueChanged, context,
                     [tell] { tell(VisualChange::ColorMap); });
    // Goes through ReadDisplay so the scene already has the enclosure flag when Enclosure is told.
    QObject::connect(cbEnclosureVisible, &QCheckBox::toggled, context, [this, s, tell] {
        ReadDisplay(*s);
        tell(VisualChange::Enclosure);
    });
    // Passes the raw bar value, 1 to 10, as the value.
    QObject::connect(tbDriverTrans, &QSlider::valueChanged, context,
                     [tell](int alpha) { tell(VisualChange::DriverAlpha, alpha); });
    QObject::connect(tbBoxTrans, &QSlider::valueChanged, context,
                     [tell](int alpha) { tell(VisualChange::BoxAlpha, alpha); });
    QObject::connect(btnUpdateMic, &QPushButton::clicked, context, [this, s, tell] {
        // The scene is moved first, so the window sees the new position when it follows up.
        s->PlaceMicrophoneAtCell(seMicX->value(), seMicY->value(), seMicZ->value());
        tell(VisualChange::Microphone);
    });
    QObject::connect(btnUpdateMicDistance, &QPushButton::clicked, context, [this, s, tell] {
        s->PlaceMicrophoneAtDistance(seDistance->value());
        tell(VisualChange::Microphone);
    });
    // Reports only; the window reads the levels and point size itself.
    QObject::connect(btnMesh, &QPushButton::clicked, context,
                     [tell] { tell(VisualChange::Cloud); });
}

// Covers the visibility, grid, Relative, 3D, Colored, scale and colour map controls. The axes
// boxes, transparency bars and cloud fields are not read.
VisualOptions VisualControls::Options() const {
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
    // The colour map is kept by its shown name, not its index.
    o.map = cbColormaps->currentText().toStdString();
    o.micVisible = cbMicVisible->isChecked();
    o.driverVisible = cbDriverVisible->isChecked();
    o.enclosureVisible = cbEnclosureVisible->isChecked();
    return o;
}

void VisualControls::ApplyOptions(const VisualOptions& o) {
    // Each control runs its binding only when its value changes.
    cbXYvisible->setChecked(o.visibleXY);
    cbXZvisible->setChecked(o.visibleXZ);
    cbYZvisible->setChecked(o.visibleYZ);
    cbShowGridXY->setChecked(o.gridXY);
    cbShowGridXZ->setChecked(o.gridXZ);
    cbShowGridYZ->setChecked(o.gridYZ);
    cbRelative->setChecked(o.relative);
    cb3Dwave->setChecked(o.threeD);
    cbColored->setChecked(o.colored);
    // setValue clamps to the bar's 0 to 10 range.
    tbScale->setValue(o.scale);
    // findText gives -1 for a name the list lacks, and then the current map stays.
    const int map = cbColormaps->findText(QString::fromStdString(o.map));
    if (map >= 0) cbColormaps->setCurrentIndex(map);
    cbMicVisible->setChecked(o.micVisible);
    cbDriverVisible->setChecked(o.driverVisible);
    cbEnclosureVisible->setChecked(o.enclosureVisible);
}

} // namespace aurivo
