// The polar window: the response on a horizontal and a vertical circle
// around the driver (project/directivity), as a polar plot at one frequency
// and as a map of angle against frequency coloured by the level relative to
// the plane's on-axis response. Exports the plots as PNG or SVG and the
// whole set as FRD files, one per angle.
#pragma once

#include "directivity.h"

#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QComboBox;
class QCustomPlot;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

namespace aurivo {

class TTarvoProject;

class TfrmPolarResult : public QWidget {
    Q_OBJECT

public:
    explicit TfrmPolarResult(QWidget* parent = nullptr);
    ~TfrmPolarResult() override;

    // Attaches the window to its project (not owned) and computes the set;
    // nullptr detaches it.
    void SetProject(TTarvoProject* project);
    // The set shown, or null when the project gives none (StatusText says why).
    const PolarSet* Set() const { return set_.get(); }
    QString StatusText() const;

    // Index into the set's frequencies of the polar plot.
    int FrequencyIndex() const;
    void SetFrequencyIndex(int index);
    void SetPlane(PolarPlane plane); // the plane of the map
    // Radius of the circles in m; 0: the largest that fits.
    void SetRadius(double metres);
    // Degrees between the points of a circle (1 to 90).
    void SetStep(double degrees);
    // The circles' centre in cells, "X,Y,Z"; empty: the driver. False (with
    // a status text, the centre unchanged) for text that is not three numbers.
    bool SetCentre(const QString& text);

    QCustomPlot* PolarPlot() const { return polar_; }
    QCustomPlot* MapPlot() const { return map_; }

    // Both plots side by side; false (with a status text) on failure.
    bool ExportPng(const QString& fileName);
    bool ExportSvg(const QString& fileName);
    // The whole set as "NAME hor 30.frd" ... in folder.
    bool ExportFrdSet(const QString& folder, const QString& name);

public slots:
    void Recompute();
    void ResultsChanged(aurivo::TTarvoProject* project);

private:
    void ShowPolar();
    void ShowMap();
    void ShowStatus(const QString& text);
    QString AskFile(const QString& suffix);

    TTarvoProject* project_ = nullptr;
    std::unique_ptr<PolarSet> set_;
    PolarPlane plane_ = PolarPlane::Horizontal;
    QComboBox* frequency_ = nullptr;
    QComboBox* plane_box_ = nullptr;
    QDoubleSpinBox* radius_ = nullptr;
    QDoubleSpinBox* step_ = nullptr;
    QLineEdit* centre_ = nullptr;
    std::optional<std::array<double, 3>> centreCells_;
    QCustomPlot* polar_ = nullptr;
    QCustomPlot* map_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace aurivo
