// The controls of the visual result window: the side panel's seven tabs and
// the status bar, named as in the window, and their bindings. A binding sets
// what the scene shows (a layer, a grid, axes, the data type) in the scene
// state and then tells the window what changed, for what only the window can
// do: select a result, load a colour map, write the project, rebuild the
// enclosure or the cloud, draw.
#pragma once

#include "visual_scene.h"
#include "visual_window_state.h"

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QObject;
class QPushButton;
class QSlider;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QWidget;

namespace aurivo {

class TColorBar;

// What a control changed, for its window to follow up.
enum class VisualChange {
    Display,     // what is shown (the scene state has it already)
    Field,       // the data type (in the scene state)
    Frequency,   // the row of the frequency list (the value)
    Scales,      // "Relative" (in the scene state) or the scale bar
    ColorMap,    // the colour map or its transparency
    Enclosure,   // the enclosure shown or hidden (in the scene state)
    DriverAlpha, // the driver's transparency bar (the value)
    BoxAlpha,    // the enclosure's transparency bar (the value)
    Microphone,  // the microphone placed by a button (in the scene state)
    Cloud,       // "Show" of the cloud
};

struct VisualControls {
    // Builds the side panel (its width fitted to its texts) and the status
    // bar as children of `window`.
    QWidget* BuildPanel(QWidget* window);
    QStatusBar* BuildStatusBar(QWidget* window);
    // Connects the controls: each sets its part of `scene` (taking their
    // present values first) and then calls `changed`.
    void Bind(QObject* context, VisualScene& scene,
              std::function<void(VisualChange, int value)> changed);

    // The display options of the window state, read from the controls and
    // given to them (each control's binding runs when its value changes).
    VisualOptions Options() const;
    void ApplyOptions(const VisualOptions& options);

    QTabWidget* pgcMain = nullptr;
    QButtonGroup* srDataType = nullptr;
    QListWidget* lbFreq = nullptr;
    QCheckBox *cbXYvisible = nullptr, *cbXZvisible = nullptr, *cbYZvisible = nullptr;
    QCheckBox *cbShowGridXY = nullptr, *cbShowGridXZ = nullptr, *cbShowGridYZ = nullptr;
    QCheckBox *cbRelative = nullptr, *cb3Dwave = nullptr, *cbColored = nullptr;
    // "Show Axes": of the three layers, the microphone, the driver, the box.
    QCheckBox *sCheckBox10 = nullptr, *sCheckBox4 = nullptr, *sCheckBox6 = nullptr,
              *sCheckBox8 = nullptr;
    QSlider *tbScale = nullptr, *tbColorTrans = nullptr;
    QComboBox* cbColormaps = nullptr;
    QLabel *lbColorMin = nullptr, *lbColorMid = nullptr, *lbColorMax = nullptr;
    TColorBar* imgColormap = nullptr;
    QCheckBox* cbMicVisible = nullptr;
    QSpinBox *seMicX = nullptr, *seMicY = nullptr, *seMicZ = nullptr, *seDistance = nullptr;
    QPushButton *btnUpdateMic = nullptr, *btnUpdateMicDistance = nullptr;
    QCheckBox* cbDriverVisible = nullptr;
    QSlider* tbDriverTrans = nullptr;
    QCheckBox* cbEnclosureVisible = nullptr;
    QSlider* tbBoxTrans = nullptr;
    QLineEdit *edMeshLevel1 = nullptr, *edMeshLevel2 = nullptr;
    QSpinBox* edPointSize = nullptr;
    QPushButton* btnMesh = nullptr;
    QStatusBar* stb = nullptr;
    std::array<QLabel*, 3> stbPanels{};

private:
    // The boxes' present values in the scene state.
    void ReadDisplay(VisualScene& scene) const;
};

} // namespace aurivo
