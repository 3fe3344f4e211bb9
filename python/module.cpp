// The Python module "aurivo": projects, runs and results of the simulator
// for scripts and notebooks.
#include "driver_catalog.h"
#include "project.h"
#include "project_creation.h"
#include "runtime.h"

#include <pybind11/stl.h>

#include <QString>

namespace py = pybind11;
using aurivo::python::Project;
using aurivo::python::Section;

namespace {

// Takes anything os.fspath accepts (a str or a path-like object such as pathlib.Path) and makes it
// absolute against the current directory at the time of the call, so a later change of directory
// by the script does not move the project.
std::filesystem::path PathOf(const py::object& path) {
    return std::filesystem::absolute(std::filesystem::path(
        py::str(py::module_::import("os").attr("fspath")(path)).cast<std::string>()));
}

// Every project that open() and new() hand out is made here. The Qt application must exist before
// the model is built. The trace hook is replaced by one that drops its text, so a script sees
// failures only as raised exceptions.
std::unique_ptr<aurivo::TTarvoProject> Model() {
    aurivo::python::EnsureApplication();
    auto project = std::make_unique<aurivo::TTarvoProject>();
    // Errors reach the script as exceptions; traces are not printed.
    project->Hooks.trace = [](const std::string&) {};
    return project;
}

// Results are loaded only when the project says it has some, so a project without result files
// still opens.
Project Open(const py::object& path) {
    auto project = Model();
    project->LoadFromFile(PathOf(path));
    if (project->HasResults()) project->LoadResults();
    return Project(std::move(project));
}

// None gives nullopt, meaning the shape was not asked for. Otherwise the sequence must hold
// exactly N whole numbers: with N = 5, box=(10, 20, 30, 5, 5) becomes {10, 20, 30, 5, 5}, while a
// sequence of four items raises ValueError before any file is touched.
template <std::size_t N> std::optional<std::array<int, N>> Sizes(const py::object& values) {
    if (values.is_none()) return std::nullopt;
    const auto list = values.cast<std::vector<int>>();
    if (list.size() != N) throw py::value_error("expected " + std::to_string(N) + " whole numbers");
    std::array<int, N> out{};
    std::copy(list.begin(), list.end(), out.begin());
    return out;
}

// Copies the keyword arguments into NewProjectOptions; force maps to options.replace.
// CreateProject gets the database lookup as a function and the controller as a lambda rather than
// as values. The solver library is therefore loaded only if creation actually calls for it, and an
// aurivo::Error from a failed load reaches the script.
Project New(const py::object& path, bool sample, const py::object& box, const py::object& baffle,
            const std::string& driver, bool force) {
    aurivo::NewProjectOptions options;
    options.sample = sample;
    options.box = Sizes<5>(box);
    options.baffle = Sizes<4>(baffle);
    options.driver = driver;
    options.replace = force;
    auto project = Model();
    aurivo::CreateProject(*project, PathOf(path), options, aurivo::python::DriverDatabase,
                          [] { return &aurivo::python::Controller(); });
    return Project(std::move(project));
}

// The database path is looked up on every call; an empty path means no "drivers.db" was found, and
// that raises instead of returning an empty list. Each match becomes a dict of the fields listed
// here.
py::list Drivers(const std::string& text) {
    aurivo::python::EnsureApplication();
    const QString database = aurivo::python::DriverDatabase();
    if (database.isEmpty()) throw aurivo::Error("The driver database \"drivers.db\" was not found");
    py::list out;
    for (const aurivo::DriverRecord& d : aurivo::FindDrivers(database, text)) {
        py::dict record;
        record["name"] = d.Name();
        record["maker"] = d.maker;
        record["model"] = d.model;
        record["Re"] = d.Re;
        record["Sd"] = d.Sd;
        record["Fs"] = d.Fs;
        record["Vas"] = d.Vas;
        record["Qes"] = d.Qes;
        record["Qms"] = d.Qms;
        record["Le"] = d.Le;
        // Qts is optional in a record; when it is absent the dict holds None rather than a number.
        record["Qts"] = d.Qts ? py::object(py::float_(*d.Qts)) : py::object(py::none());
        out.append(record);
    }
    return out;
}

} // namespace

// Registers the exception, two classes and three functions. aurivo::Error is registered as
// aurivo.Error derived from RuntimeError, so an except RuntimeError clause in a script also
// catches the simulator's refusals.
PYBIND11_MODULE(aurivo, m) {
    // AURIVO_VERSION must be defined by the build; the module does not compile without it.
    m.attr("__version__") = AURIVO_VERSION;
    m.doc() = "Aurivo: loudspeaker driver, enclosure and room simulation (FDTD).\n\n"
              "project = aurivo.open('sample.avo'); project.driver.Fs = 40; project.run();\n"
              "project.response()['spl']";
    // A project, value, run or file the simulator refuses; the text says why.
    py::register_exception<aurivo::Error>(m, "Error", PyExc_RuntimeError);

    // Section overrides __getattr__ and __setattr__. Python calls __getattr__ only when normal
    // lookup fails, but every attribute assignment goes through SetAttr and therefore becomes a
    // project key set with its checks.
    py::class_<Section>(m, "Section", "Values of one part of the project as attributes.")
        .def("__getattr__", &Section::GetAttr)
        .def("__setattr__", &Section::SetAttr)
        .def("__dir__", &Section::Dir)
        .def("__repr__", &Section::Repr);

    // The section properties take the Python self object rather than the C++ Project, so each
    // Section holds a reference to it and the Project stays alive while a section object is kept.
    // The mic property reads and writes the single key "mic" through Get and Set, as
    // project.set('mic', ...) does.
    py::class_<Project>(m, "Project", "A project file with its results.")
        .def_property_readonly("path", &Project::Path, "The project file.")
        .def_property_readonly(
            "project", [](py::object self) { return Section(self, "project"); },
            "Grid, microphone, plan and storage values (project.Xsize, project.FreqMax, ...).")
        .def_property_readonly(
            "driver", [](py::object self) { return Section(self, "driver"); },
            "Driver values (driver.Fs, driver.Qes, driver.Xd, ...).")
        .def_property_readonly(
            "job", [](py::object self) { return Section(self, "job"); },
            "Job values (job.Eo, job.start, job.stop, ...).")
        .def_property(
            "mic", [](const Project& p) { return p.Get("mic"); },
            [](Project& p, py::handle v) { p.Set("mic", v); }, "The microphone cell (x, y, z).")
        .def("keys", &Project::Keys, "Every key, as aurivo-cli get names them.")
        .def("get", &Project::Get, py::arg("key"), "The value of a key.")
        .def("values", &Project::Values, "Every value by key.")
        .def("set", &Project::Set, py::arg("key"), py::arg("value"),
             "Sets a value with the project window's checks; key 'driver' takes a driver of "
             "the database by 'MAKER MODEL'. A Thiele-Small value recomputes Mms, Cms, Rms, "
             "BL and R. Raises aurivo.Error, nothing changed, when refused.")
        .def("update", &Project::Update, py::arg("values"),
             "Sets several values at once: all or none.")
        .def("save", &Project::Save, "Writes the project file and its results.")
        .def("clear_results", &Project::ClearResults,
             "Drops the results (their files stay until the next save).")
        .def("run", &Project::Run, py::arg("progress") = py::none(),
             py::arg("broadband") = py::none(), py::arg("threads") = py::none(),
             py::arg("trace") = false, py::arg("force") = false, py::arg("resume") = false,
             "Runs the whole frequency plan, replacing earlier results, and saves the project. "
             "broadband=True computes the whole plan in one pulse-driven simulation, False one "
             "simulation per frequency; None follows the project's job.broadband switch. "
             "progress(frequency, percent, index, count) is called as it goes. Ctrl-C (or an "
             "exception of progress) stops after the current progress step: the completed "
             "frequencies are saved, then the exception is raised. Returns the number of "
             "frequencies computed. A grid of fewer than 10 cells per wavelength at the plan's "
             "highest frequency gives a RuntimeWarning; below 4 the run is refused unless "
             "force=True. A project another run holds is refused (aurivo.Error). resume=True "
             "computes only the plan's frequencies without a readable result and keeps the "
             "others (after Ctrl-C, a time limit or a crash).")
        .def("estimate", &Project::Estimate, py::arg("broadband") = py::none(),
             "What a run of the plan will take: steps, cell_updates, bytes, and seconds from "
             "the speed measured on this machine (None before a first run).")
        .def("frequencies", &Project::Frequencies, "The frequencies of the results, in Hz.")
        .def("response", &Project::Response, py::arg("ignore_damaged") = false,
             "The microphone response and the impedance: a dict of arrays freq (Hz), spl (dB), "
             "phase (degrees), z (ohm), z_phase (degrees).")
        .def("field", &Project::Field, py::arg("freq"), py::arg("kind") = "spl",
             "A field of the result at freq (Hz): 'spl' (dB), 'phase' (degrees) or 'pressure', "
             "as a 3-D array on the half-resolution grid: [i, j, k] is cell (2i, 2j, 2k).")
        .def("polar", &Project::Polar, py::arg("radius") = 0.0, py::arg("step") = 5.0,
             "The response on a horizontal and a vertical circle around the driver (radius in "
             "m, 0: the largest that fits; 0 degrees on axis): a dict of freq, radius, skipped "
             "(points left out, why), and per plane ('hor', 'ver') angles_*, spl_* and phase_* "
             "(angle x frequency).")
        .def("export_polar", &Project::ExportPolar, py::arg("folder"), py::arg("name") = py::none(),
             py::arg("radius") = 0.0, py::arg("step") = 5.0,
             "Writes the polar set as one FRD file per angle ('NAME hor 30.frd', 'NAME ver "
             "-30.frd'; NAME defaults to the project's) into folder; returns the paths.")
        .def("problems", &Project::Problems,
             "What could not be read of the project (layer bitmaps, result files).")
        .def("__repr__", [](const Project& p) { return "<aurivo.Project " + p.Path() + ">"; });

    // Wraps Open: the path may be a str or a path-like object.
    m.def("open", &Open, py::arg("path"), "Opens a project file with its results.");
    // Sizes checks box and baffle for their counts before the project is created, so a wrong shape
    // changes no file. The defaults give a project of plain default values with no driver taken
    // from the database.
    m.def("new", &New, py::arg("path"), py::arg("sample") = false, py::arg("box") = py::none(),
          py::arg("baffle") = py::none(), py::arg("driver") = "", py::arg("force") = false,
          "Creates a project file and its data folder: the default values, the sample room "
          "(sample=True), a closed box (box=(H, W, D, X, Y) in cells) or a baffle "
          "(baffle=(H, W, X, Y)); driver='MAKER MODEL' takes a driver of the database. An "
          "existing file is replaced only with force=True.");
    // The default empty text passes "" to FindDrivers.
    m.def("drivers", &Drivers, py::arg("text") = "",
          "The drivers of the database whose maker and model contain text (any case), as "
          "dicts (units: Re ohm, Sd m2, Fs Hz, Vas m3, Le mH).");
}
