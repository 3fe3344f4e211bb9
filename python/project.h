// A project as Python sees it: the project model and its results behind the
// calls scripts rely on (open, set/get, save, run, response, field).
#pragma once

#include "project_keys.h"
#include "tarvo_project.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <vector>

namespace aurivo::python {

class Project {
public:
    explicit Project(std::unique_ptr<TTarvoProject> project);

    std::string Path() const;
    std::vector<std::string> Keys() const;
    pybind11::object Get(const std::string& key) const;
    pybind11::dict Values() const;
    // One value, or several at once (all or none); see SetProjectValues.
    void Set(const std::string& key, pybind11::handle value);
    void Update(const pybind11::dict& values);
    void Save();
    void ClearResults();

    // Runs the plan and saves; returns the number of frequencies computed.
    // broadband: None for the project's switch, else this run's mode.
    int Run(const pybind11::object& progress, const pybind11::object& broadband,
            const pybind11::object& threads, bool trace, bool force, bool resume);

    // The plan's expected work, memory and time in either mode.
    pybind11::dict Estimate(const pybind11::object& broadband) const;
    pybind11::array_t<float> Frequencies() const;
    pybind11::dict Response(bool ignoreDamaged);
    pybind11::array_t<float> Field(float frequency, const std::string& kind);
    pybind11::dict Polar(double radius, double step);
    std::vector<std::string> ExportPolar(const std::string& folder, pybind11::object name,
                                         double radius, double step);
    std::vector<std::string> Problems() const;

private:
    void Apply(const std::vector<ProjectValue>& values);
    // Raises while run() goes on (a progress callback calling back in).
    void RefuseWhileRunning(const char* what) const;
    std::unique_ptr<TTarvoProject> project_;
    bool running_ = false;
};

// A part of the keys ("project", "driver", "job") as attributes:
// project.driver.Fs reads and sets the key "driver.Fs".
class Section {
public:
    Section(pybind11::object owner, std::string prefix);
    pybind11::object GetAttr(const std::string& name) const;
    void SetAttr(const std::string& name, pybind11::handle value);
    std::vector<std::string> Dir() const;
    std::string Repr() const;

private:
    Project& Owner() const;
    pybind11::object owner_;
    std::string prefix_;
};

} // namespace aurivo::python
