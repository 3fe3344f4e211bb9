// The graph result window: SPL and phase at the microphone, and the driver's
// impedance, against frequency, one point per computed result of a project.
// Either chart exports itself as a text table, an FRD or ZMA file, a bitmap
// with the watermark, or a vector picture (SVG or PDF): graph_export.cpp.
// The charts' look is chart_style's.
#pragma once

#include "tarvo_project.h"

#include <QString>
#include <QWidget>

#include <array>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <pugixml.hpp>

class QAction;
class QCPGraph;
class QCustomPlot;
class QMenu;
class QSplitter;
class QStatusBar;

namespace aurivo {

class ChartReadout;

class TfrmGraphResult : public QWidget {
    Q_OBJECT

public:
    enum class ExportTarget { Microphone, Impedance };

    // What an export proposes to the save dialog; the answer is the chosen
    // file name, empty when the user cancels.
    struct SaveRequest {
        QString fileName;      // "Microphone" or "Impedance"
        QString folder;        // the project's data folder
        QString defaultSuffix; // "txt", "bmp", "svg", "frd", "zma"
        QString filter;        // e.g. "txt (*.txt);;All files (*.*)"
    };
    using SavePrompt = std::function<QString(const SaveRequest&)>;

    // One data row: frequency, then SPL/phase or impedance magnitude/phase.
    using Row = std::array<double, 3>;

    explicit TfrmGraphResult(QWidget* parent = nullptr);
    ~TfrmGraphResult() override;

    // Attaches the window to its project (not owned); nullptr detaches it,
    // after which nothing of the old project is touched again.
    void SetProject(TTarvoProject* project);
    TTarvoProject* Project() const { return project_; }

    // Position, size and state of the window (its MDI frame when it has one)
    // as child elements "Top", "Left", "Width", "Height" and "winState".
    void LoadWindowState(pugi::xml_node element);
    void SaveWindowState(pugi::xml_node element);

    // The window whose geometry and state are stored: the MDI frame, or this.
    QWidget* StateWidget();

    bool IsBusy() const { return busy_; }
    ExportTarget Target() const { return target_; }
    void SetTarget(ExportTarget target) { target_ = target; }
    QCustomPlot* PlotMic() const { return plotMic_; }
    QCustomPlot* PlotImp() const { return plotImp_; }
    QCustomPlot* TargetPlot() const;
    const std::vector<FrequencyItem>& FrequencyList() const { return frequencies_; }
    // What the charts show since the last replot: the phase unwrapped along
    // rising frequency (the exports write it as stored).
    const std::vector<Row>& MicRows() const { return micRows_; }
    const std::vector<Row>& ImpRows() const { return impRows_; }
    QString StatusText() const;
    // The read-out of the point under the mouse on a chart; empty while none.
    QString ReadoutText(const QCustomPlot* plot) const;

    // Frames every point of a chart again after a zoom (double-click, or
    // "Reset Zoom" in the popup menu for the last pressed chart).
    void ResetZoom(QCustomPlot* plot);

    // Replaces the save dialog (tests, scripted use).
    void SetSavePrompt(SavePrompt prompt) { prompt_ = std::move(prompt); }

    // The rows of the target's data in frequency-list order; the microphone
    // rows select each result in turn, as the replot does.
    std::vector<Row> TargetRows(ExportTarget target);
    // "%.2f \t %.4f \t %.4f", always with "." as decimal separator.
    static std::string FormatTextLine(const Row& row);

    // Exports to a given file; false (with a status text) when nothing could
    // be written. Text: the target's rows; FRD: the microphone rows; ZMA: the
    // impedance rows; vector: PDF for a ".pdf" name, else SVG.
    bool ExportText(const QString& fileName);
    bool ExportFrd(const QString& fileName);
    bool ExportZma(const QString& fileName);
    bool ExportBitmap(const QString& fileName);
    bool ExportVector(const QString& fileName);
    // The target chart with the watermark in its bottom right corner.
    QImage RenderBitmap();

    // Optional curves, each on an axis of its own at the right (off at
    // first; the popup menu switches them): the group delay at the
    // microphone on the microphone chart, the diaphragm's peak excursion for
    // the job's drive on the impedance chart (graph_extras.cpp).
    void ShowGroupDelay(bool on);
    void ShowExcursion(bool on);
    QCPGraph* GroupDelayCurve() const { return delayCurve_; }
    QCPGraph* ExcursionCurve() const { return excursionCurve_; }

public slots:
    void RefreshResults();
    void Replot();
    // Each ignores a project that is not this window's.
    void ResultsChanged(aurivo::TTarvoProject* project);
    void ProjectChanged(aurivo::TTarvoProject* project);
    void MicrophoneMoved(aurivo::TTarvoProject* project);

    // The popup menu's exports: ask for a name, then export.
    void AsTextClick();
    void AsFrdZmaClick();
    void AsBitmapClick();
    void AsVectorClick();

signals:
    // "Directivity..." of the popup menu: the owner opens the polar window.
    void directivityRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCustomPlot* CreatePlot(const QString& leftTitle, const QColor& leftColor);
    QString AskFileName(const QString& extension, const QString& filter);
    bool WriteLines(const QString& fileName, const std::vector<std::string>& header,
                    const std::vector<Row>& rows);
    void CreateExtraCurves();
    // From the rows of the last replot.
    void FillExtraCurves();
    // Hollow rings over the points of results that had not settled.
    void CreateUnsettledMarks();
    void FillUnsettledMarks();
    bool IsUnsettled(double frequency) const;
    QString ReadoutLine(const Row& row, const char* unit, int decimals) const;
    void HideReadouts();
    void ShowStatus(const QString& text);
    template <typename Action> void Guarded(Action action);

    TTarvoProject* project_ = nullptr;
    bool busy_ = false;
    ExportTarget target_ = ExportTarget::Impedance;
    std::vector<FrequencyItem> frequencies_;
    std::vector<Row> micRows_;
    std::vector<Row> impRows_;
    // Frequencies of the shown results that had not settled.
    std::vector<double> unsettled_;
    std::array<QCPGraph*, 4> unsettledMarks_{};
    SavePrompt prompt_;

    QSplitter* splitter_ = nullptr;
    QCustomPlot* plotMic_ = nullptr;
    QCustomPlot* plotImp_ = nullptr;
    ChartReadout* micReadout_ = nullptr;
    ChartReadout* impReadout_ = nullptr;
    QStatusBar* stb_ = nullptr;
    QMenu* popup_ = nullptr;
    QCPGraph* delayCurve_ = nullptr;
    QCPGraph* excursionCurve_ = nullptr;
    QAction* delayAction_ = nullptr;
    QAction* excursionAction_ = nullptr;
};

// Messages arrive from the event loop, which must not see an exception; the
// status bar tells what went wrong instead.
template <typename Action> void TfrmGraphResult::Guarded(Action action) {
    try {
        action();
    } catch (const std::exception& e) {
        ShowStatus(QString::fromStdString(e.what()));
    }
}

} // namespace aurivo
