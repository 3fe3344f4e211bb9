/*
 * Gives Python an owned project model and its results: values are read and written by key through
 * ProjectKeys, GetProjectValue and SetProjectValues, converted with ValueToPython and
 * ValueFromPython. Run checks its arguments, the thread and the grid, takes the file lock, then
 * runs the plan with the GIL released. Its hooks take the GIL back to call the script's progress
 * callback, raise warnings and poll for Ctrl-C, and the first Python exception is kept to be
 * raised after the completed results are saved. The running_ flag, set only during Run, makes
 * calls that change or save the project raise meanwhile. Section forwards attribute access to the
 * owning Project under a key prefix.
 */
#include "project.h"

#include "directivity.h"
#include "grid_resolution.h"
#include "plan_run.h"
#include "project_lock.h"
#include "result_tables.h"
#include "run_estimate.h"
#include "runtime.h"
#include "settle_report.h"
#include "tarvo_class.h"
#include "tarvo_intf.h"
#include "values.h"

#include <QCoreApplication>
#include <QThread>

#include <optional>

namespace py = pybind11;

namespace aurivo::python {

// Takes sole ownership of the model; the Python object is its only owner from here on.
Project::Project(std::unique_ptr<TTarvoProject> project) : project_(std::move(project)) {}

std::string Project::Path() const {
    return PathToUtf8(project_->FileName);
}

std::vector<std::string> Project::Keys() const {
    return ProjectKeys();
}

py::object Project::Get(const std::string& key) const {
    return ValueToPython(GetProjectValue(*project_, key));
}

// Builds the dict in ProjectKeys order, reading each key separately through Get.
py::dict Project::Values() const {
    py::dict values;
    for (const std::string& key : ProjectKeys()) values[py::str(key)] = Get(key);
    return values;
}

// running_ is true only between Run's guard and its return. This therefore raises only for calls
// made meanwhile: from the progress callback, or from another Python thread while Run has released
// the GIL.
void Project::RefuseWhileRunning(const char* what) const {
    if (!running_) return;
    std::string text = "The project is running: ";
    text += what;
    text += " waits until run() has returned";
    throw Error(text);
}

// The whole list goes to SetProjectValues in one call, so single and bulk sets share the same
// checks and the same all-or-none outcome.
void Project::Apply(const std::vector<ProjectValue>& values) {
    // The run works on the values it started with and saves them at its end.
    RefuseWhileRunning("a change of its values");
    SetProjectValues(*project_, values, DriverDatabase, [] { return &Controller(); });
}

// A one-item list, so set() follows exactly the same path as update().
void Project::Set(const std::string& key, py::handle value) {
    Apply({{key, ValueFromPython(value)}});
}

// Keys are converted with str() and kept in the dict's order before the list is applied as one
// change.
void Project::Update(const py::dict& values) {
    std::vector<ProjectValue> list;
    for (const auto& [key, value] : values) list.push_back({py::str(key), ValueFromPython(value)});
    Apply(list);
}

void Project::Save() {
    RefuseWhileRunning("save()");
    SaveProjectWithResults(*project_);
}

void Project::ClearResults() {
    RefuseWhileRunning("clear_results()");
    project_->ClearResults();
}

// The order matters. Arguments are checked first, then re-entry, the thread and the grid; the lock
// is taken only after these refusals, and the running flag and Broadband override only after the
// lock. An early refusal therefore leaves the project and its files as they were. The return value
// counts the frequencies computed in this call only; for resume=True that excludes the results
// kept.
int Project::Run(const py::object& progress, const py::object& broadband, const py::object& threads,
                 bool trace, bool force, bool resume) {
    // 0 means no thread count was asked for.
    int32_t count = 0;
    if (!threads.is_none()) {
        count = threads.cast<int32_t>();
        if (count < 1 || count > 1024) throw py::value_error("threads must be from 1 to 1024");
    }
    RefuseWhileRunning("another run()");
    TTarvoClass& c = Controller();
    // The solver's reports come through the event loop of the thread the
    // module started Qt on; any other would wait for them for ever.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        throw Error("run() works only on the thread that first used aurivo (usually the main "
                    "thread); run projects from that thread, or in processes of their own");
    // SetThreads is also called with 0. Its failure is an error only when the script asked for a
    // count.
    if (!c.SetThreads(count) && count != 0)
        throw Error("This solver library cannot set its number of threads");
    // A plan that is too coarse refuses unless force is set. Any non-empty text is still warned
    // about, so force=True on a too-coarse grid runs with a RuntimeWarning.
    const GridResolution resolution = PlanResolution(*project_);
    const std::string coarse = ResolutionText(resolution, ", or run it anyway with force=True");
    if (resolution.TooCoarse() && !force) throw Error(coarse);
    if (!coarse.empty())
        py::module_::import("warnings").attr("warn")(coarse, py::handle(PyExc_RuntimeWarning));
    // Held while the run computes and saves: another run of the file would
    // save over this one's results.
    const ProjectLock lock(project_->FileName);
    // The destructor clears running_ on every way out of Run, including exceptions, so a failed
    // run does not leave the project refusing changes.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(running_);
    PlanShare share;
    // Nothing left to compute returns 0 at once. The lock and the running flag are released on
    // return, and no file is touched.
    if (resume) {
        share.frequencies = FrequenciesToResume(*project_);
        share.keepResults = true;
        if (share.frequencies.empty()) return 0;
    }

    // What the run ends with: an exception of the script (Ctrl-C, the
    // progress callback) or the solver's first error.
    std::optional<py::error_already_set> pending;
    QString firstError;
    std::size_t planSize = 0, index = 0;
    float frequency = 0;
    // Reset to -1 for each frequency, so each frequency's 0 is reported even when the previous one
    // ended at a percent the same as the new one's start.
    int reported = -1; // the solver repeats a percent; the script hears each once
    // Called from the solver's side while the GIL is released, so it takes the GIL itself. A
    // Python exception from the callback is stored rather than thrown through the solver's code,
    // and from then on every report is skipped.
    const auto report = [&](int percent) {
        if (progress.is_none() || pending || percent == reported) return;
        reported = percent;
        py::gil_scoped_acquire gil;
        try {
            progress(frequency, percent, index, planSize);
        } catch (py::error_already_set& e) {
            pending = std::move(e);
        }
    };
    PlanRunHooks hooks;
    hooks.started = [&](std::size_t size) { planSize = size; };
    hooks.frequency = [&](std::size_t i, float f) {
        index = i;
        frequency = f;
        reported = -1;
        report(0);
    };
    hooks.progress = report;
    // Each computed frequency ends at 100. The repeat check drops it when the solver already sent
    // 100.
    hooks.computed = [&](float, float, float) { report(100); };
    // Non-error messages become RuntimeWarnings prefixed with the message kind. If a warnings
    // filter turns them into errors, the raised exception is stored in pending, which stops the
    // run at the next stop poll.
    hooks.message = [&](int32_t kind, const QString& text) {
        if (pending || kind == TARVO_MSG_ERROR) return; // errors are raised at the end
        py::gil_scoped_acquire gil;
        try {
            py::module_::import("warnings")
                .attr("warn")(MessageKindName(kind).toStdString() + ": " + text.toStdString(),
                              py::handle(PyExc_RuntimeWarning));
        } catch (py::error_already_set& e) {
            pending = std::move(e); // warnings turned into errors
        }
    };
    // Only the first solver error is kept; later ones often follow from it.
    hooks.error = [&](const QString& text) {
        if (firstError.isEmpty()) firstError = text;
    };
    // Polled by the plan. Once pending is set it keeps answering true. Otherwise it checks
    // Python's signal handlers under the GIL: Ctrl-C makes PyErr_CheckSignals return nonzero with
    // KeyboardInterrupt set, and error_already_set takes that exception into pending.
    hooks.stopRequested = [&] {
        if (pending) return true;
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) pending = py::error_already_set();
        return pending.has_value();
    };

    PlanRunOutcome outcome;
    // The run's mode; the project keeps its own switch.
    const bool savedSwitch = project_->Broadband;
    if (!broadband.is_none()) project_->Broadband = broadband.cast<bool>();
    // Puts the switch back if RunProjectPlan or the save throws, so an exception never leaves the
    // run's mode in the project.
    struct Restore {
        TTarvoProject& p;
        bool value;
        ~Restore() { p.Broadband = value; }
    } restore{*project_, savedSwitch};
    {
        // The run and the save go on without the GIL, so Python threads keep running. Every hook
        // that touches Python takes the GIL back first.
        py::gil_scoped_release unlocked;
        outcome = RunProjectPlan(*project_, c, trace, hooks, share);
        // Reset before the save, because the Restore guard runs only when Run returns: without
        // this line the file would store this run's mode instead of the project's own switch.
        project_->Broadband = savedSwitch;
        // Everything completed is kept: saved before the script hears of a
        // stop or an error. A run that computed nothing changes no file.
        if (outcome.computed > 0) {
            // A resumed run leaves the files of the results it kept as they are.
            SaveProjectWithResults(*project_, !resume);
        } else {
            // The earlier results, dropped for the run, come back from the file.
            const std::filesystem::path file = project_->FileName;
            // The path is a copy, so the argument passed does not refer to a member of the object
            // being reloaded.
            project_->LoadFromFile(file);
            if (project_->HasResults()) project_->LoadResults();
        }
    }
    // A script exception (Ctrl-C, the progress callback, a warning raised as an error) takes
    // precedence over a solver failure. Both are raised only after the completed results are
    // saved.
    if (pending) throw std::move(*pending);
    if (outcome.failed) throw Error(firstError.toStdString());
    // The settle summary is warned about only after a run that neither stopped nor failed.
    if (const std::string line = SettleSummary(*project_); !line.empty())
        py::module_::import("warnings").attr("warn")(line, py::handle(PyExc_RuntimeWarning));
    return outcome.computed;
}

// When broadband is None, the project's own switch decides the mode. Speed and seconds are None
// when EstimateRun gives no positive value.
py::dict Project::Estimate(const py::object& broadband) const {
    // As run() goes by default: without the trace.
    const RunEstimate e = EstimateRun(
        *project_, broadband.is_none() ? project_->Broadband : broadband.cast<bool>(), false);
    py::dict out;
    out["steps"] = e.steps;
    out["cell_updates"] = e.cellUpdates;
    out["bytes"] = e.bytes;
    out["speed"] = e.speed > 0 ? py::object(py::float_(e.speed)) : py::object(py::none());
    out["seconds"] = e.seconds > 0 ? py::object(py::float_(e.seconds)) : py::object(py::none());
    return out;
}

// Lists the frequencies in the order of the project's result entries. The vector is copied into a
// new NumPy array, since no owner is given for its buffer.
py::array_t<float> Project::Frequencies() const {
    std::vector<float> values;
    for (int n = 0; n < project_->Data.Count(); ++n)
        values.push_back(project_->Data.At(n)->Frequency);
    return py::array_t<float>(py::ssize_t(values.size()), values.data());
}

// The response is computed first, so ignore_damaged=True returns whatever points could be read.
// Otherwise any load problem raises, with each problem on its own indented line.
py::dict Project::Response(bool ignoreDamaged) {
    const std::vector<ResponsePoint> points = MicResponse(*project_);
    if (!ignoreDamaged) {
        const std::vector<std::string> problems = project_->LoadProblems();
        if (!problems.empty()) {
            std::string text = "Some results cannot be read (response(ignore_damaged=True) "
                               "gives the others):";
            for (const std::string& line : problems) {
                text += "\n  ";
                text += line;
            }
            throw Error(text);
        }
    }
    // The pointer-to-member picks one field, so each call copies one column of every point into a
    // new float array of the same length.
    const auto column = [&](float ResponsePoint::*member) {
        py::array_t<float> out(py::ssize_t(points.size()));
        auto view = out.mutable_unchecked<1>();
        for (std::size_t n = 0; n < points.size(); ++n) view(py::ssize_t(n)) = points[n].*member;
        return out;
    };
    py::dict response;
    response["freq"] = column(&ResponsePoint::frequency);
    response["spl"] = column(&ResponsePoint::spl);
    response["phase"] = column(&ResponsePoint::phase);
    response["z"] = column(&ResponsePoint::z);
    response["z_phase"] = column(&ResponsePoint::zPhase);
    return response;
}

// The array is C-ordered with shape (nx, ny, nz). Values are copied in their stored order, so the
// last index varies fastest.
py::array_t<float> Project::Field(float frequency, const std::string& kind) {
    FieldArray field = ResultField(*project_, frequency, ParseFieldKind(kind));
    py::array_t<float> out({py::ssize_t(field.nx), py::ssize_t(field.ny), py::ssize_t(field.nz)});
    std::copy(field.values.begin(), field.values.end(), out.mutable_data());
    return out;
}

namespace {
// Polar and ExportPolar both build their options here, so the dict and the written files come from
// the same settings.
PolarOptions MakePolarOptions(double radius, double step) {
    PolarOptions options;
    options.radius = radius;
    options.step = step;
    return options;
}
} // namespace

// The layout radius is multiplied by gridSize for the output. For example, a layout radius of 40
// with a gridSize of 0.01 gives 0.4.
py::dict Project::Polar(double radius, double step) {
    const PolarSet set = ComputeDirectivity(*project_, MakePolarOptions(radius, step));
    const auto frequencies = py::ssize_t(set.frequencies.size());
    py::dict out;
    out["freq"] = py::array_t<float>(frequencies, set.frequencies.data());
    out["radius"] = set.layout.radius * double(set.gridSize);
    py::list skipped;
    for (const std::string& line : set.layout.skipped) skipped.append(line);
    out["skipped"] = skipped;
    // For each plane, the rows are that plane's points in layout order. set.spl and set.phase are
    // indexed point first, then frequency, which gives arrays of angle × frequency.
    for (const auto& [plane, key] : {std::pair{PolarPlane::Horizontal, std::string("hor")},
                                     std::pair{PolarPlane::Vertical, std::string("ver")}}) {
        std::vector<std::size_t> points;
        for (std::size_t i = 0; i < set.layout.points.size(); ++i)
            if (set.layout.points[i].plane == plane) points.push_back(i);
        const auto rows = py::ssize_t(points.size());
        py::array_t<double> angles(rows);
        py::array_t<float> spl({rows, frequencies}), phase({rows, frequencies});
        for (py::ssize_t r = 0; r < rows; ++r) {
            const std::size_t i = points[std::size_t(r)];
            angles.mutable_at(r) = set.layout.points[i].angle;
            for (py::ssize_t f = 0; f < frequencies; ++f) {
                spl.mutable_at(r, f) = set.spl[i][std::size_t(f)];
                phase.mutable_at(r, f) = set.phase[i][std::size_t(f)];
            }
        }
        out[py::str("angles_" + key)] = angles;
        out[py::str("spl_" + key)] = spl;
        out[py::str("phase_" + key)] = phase;
    }
    return out;
}

// Without a name, the base is the project file's stem: "room.avo" gives "room". The project file's
// path is passed to WritePolarSet as text.
std::vector<std::string> Project::ExportPolar(const std::string& folder, py::object name,
                                              double radius, double step) {
    const PolarSet set = ComputeDirectivity(*project_, MakePolarOptions(radius, step));
    const std::string base =
        name.is_none() ? PathToUtf8(project_->FileName.stem()) : name.cast<std::string>();
    std::vector<std::string> files;
    for (const auto& path :
         WritePolarSet(set, Utf8ToPath(folder), base, PathToUtf8(project_->FileName)))
        files.push_back(PathToUtf8(path));
    return files;
}

std::vector<std::string> Project::Problems() const {
    return project_->LoadProblems();
}

// Holding the owner as a Python object keeps the Project alive as long as the section is.
Section::Section(py::object owner, std::string prefix)
    : owner_(std::move(owner)), prefix_(std::move(prefix)) {}

// Raises a cast error if the owner is not a Project object; the properties in module.cpp always
// pass one.
Project& Section::Owner() const {
    return owner_.cast<Project&>();
}

// Searches every key linearly. An unknown name raises AttributeError, so hasattr() and getattr()
// with a default behave as usual for attributes.
py::object Section::GetAttr(const std::string& name) const {
    const std::string key = prefix_ + "." + name;
    for (const std::string& known : ProjectKeys())
        if (known == key) return Owner().Get(key);
    std::string text = "no value \"";
    text += key;
    text += "\" (Project.keys() lists them)";
    throw py::attribute_error(text);
}

// No key check happens here; the prefixed key goes to Set, which applies its own checks and the
// running guard.
void Section::SetAttr(const std::string& name, py::handle value) {
    Owner().Set(prefix_ + "." + name, value);
}

// Keeps keys that start with the prefix and a dot, without that part: with prefix "driver",
// "driver.Fs" gives "Fs". "driverX" and a bare "driver." are left out by the dot and length
// checks.
std::vector<std::string> Section::Dir() const {
    std::vector<std::string> names;
    for (const std::string& key : ProjectKeys())
        if (key.size() > prefix_.size() + 1 && key.compare(0, prefix_.size(), prefix_) == 0 &&
            key[prefix_.size()] == '.')
            names.push_back(key.substr(prefix_.size() + 1));
    return names;
}

// Reads every value through GetAttr, giving for example <aurivo driver values: Fs=40.0 Qes=0.5>.
std::string Section::Repr() const {
    std::string text = "<aurivo ";
    text += prefix_;
    text += " values:";
    for (const std::string& name : Dir()) {
        text += ' ';
        text += name;
        text += '=';
        text += py::repr(GetAttr(name)).cast<std::string>();
    }
    text += '>';
    return text;
}

} // namespace aurivo::python
