// The project file: every parameter as the text of a child element, read and
// written through the project's own document.
#include "enclosure_generator.h"
#include "regular_file.h"
#include "safe_write.h"
#include "tarvo_project.h"
#include "xml_util.h"

#include <fstream>
#include <sstream>

namespace aurivo {

namespace fs = std::filesystem;

namespace {

// One section read in its own protected block: the first failure ends it with
// a trace; keys not reached keep their values.
template <typename Body> void ReadSection(const ProjectHooks& hooks, Body body) {
    try {
        body();
    } catch (const std::exception& e) {
        hooks.Trace(std::string("LoadXML Error: ") + e.what());
    }
}

uint8_t Switch(bool on) {
    return on ? 1 : 0;
}

// One value out of its range takes its default (and says so) instead of
// costing the rest of its section.
uint8_t ByteValue(pugi::xml_node parent, const char* name, int lo, int hi, uint8_t fallback,
                  const ProjectHooks& hooks) {
    const int32_t v = ChildInt(parent, name);
    if (v < lo || v > hi) {
        hooks.Trace(std::string("LoadXML: '") + name + "' is out of range: " + std::to_string(v) +
                    ", " + std::to_string(fallback) + " is used");
        return fallback;
    }
    return static_cast<uint8_t>(v);
}

// A face's reflection factor: absent is 0 (absorbing); a value that is not
// one from 0 to 1 is read as 0 (and said so).
float FaceValue(pugi::xml_node parent, const char* name, const ProjectHooks& hooks) {
    if (!parent.child(name)) return 0;
    float v = 0;
    const std::string text = ChildText(parent, name);
    if (ParseReal(text, v) && v >= 0 && v <= 1) return v;
    hooks.Trace(std::string("LoadXML: '") + name + "' is not a value from 0 to 1: \"" +
                text.substr(0, 40) + "\", 0 (absorbing) is used");
    return 0;
}

} // namespace

pugi::xml_node TTarvoProject::Root() {
    pugi::xml_node root = document_.child("trv");
    if (!root) root = document_.append_child("trv");
    return root;
}

void TTarvoProject::LoadFromFile(const fs::path& name) {
    RequireRegularFile(name);
    pugi::xml_document loaded;
    const pugi::xml_parse_result parsed =
        loaded.load_file(name.c_str(), pugi::parse_default | pugi::parse_declaration);
    if (!parsed)
        throw Error("Cannot read the project \"" + PathToUtf8(name) +
                    "\": " + parsed.description());
    if (!loaded.child("trv"))
        throw Error("\"" + PathToUtf8(name) + "\" is not a project file (no \"trv\" element)");
    FileName = name;
    document_.reset(loaded);
    ReadXML();
}

void TTarvoProject::ReadXML() {
    Enclosure.SetFolder(DataFolder());
    pugi::xml_node root = Root();
    ReadSection(Hooks, [&] {
        pugi::xml_node p = Child(root, "project");
        Xsize = ChildInt(p, "Xsize");
        Ysize = ChildInt(p, "Ysize");
        Zsize = ChildInt(p, "Zsize");
        MicX = ChildInt(p, "MicX");
        MicY = ChildInt(p, "MicY");
        MicZ = ChildInt(p, "MicZ");
        Compression = ByteValue(p, "Compression", 0, 12, 2, Hooks);
        VisualResult = ChildBool(p, "VisualResult");
        Symmetry = ChildBool(p, "Symmetry");
        GridSize = ChildReal(p, "GridSize");
        FreqMin = ChildReal(p, "FreqMin");
        FreqMax = ChildReal(p, "FreqMax");
        FreqStep = ChildReal(p, "FreqStep");
        // Only the three storage modes exist; anything else is read as None.
        DataMode = ByteValue(p, "DataMode", 0, 2, 0, Hooks);
    });
    ReadSection(Hooks, [&] {
        pugi::xml_node p = Child(root, "project");
        for (std::size_t n = 0; n < Faces.size(); ++n)
            Faces[n] = FaceValue(p, kFaceElements[n], Hooks);
    });
    ReadSection(Hooks, [&] {
        pugi::xml_node d = Child(root, "driver");
        Driver.Re = ChildReal(d, "Re");
        Driver.Sd = ChildReal(d, "Sd");
        Driver.Fs = ChildReal(d, "Fs");
        Driver.Vas = ChildReal(d, "Vas");
        Driver.Qes = ChildReal(d, "Qes");
        Driver.Qms = ChildReal(d, "Qms");
        Driver.Le = ChildReal(d, "Le");
        Driver.x1 = ChildInt(d, "Xd");
        Driver.x2 = ChildInt(d, "Yd");
        Driver.x3 = ChildInt(d, "Zd");
        Driver.Mms = ChildReal(d, "Mms");
        Driver.Cms = ChildReal(d, "Cms");
        Driver.Rms = ChildReal(d, "Rms");
        Driver.BL = ChildReal(d, "BL");
        Driver.Radius = ChildReal(d, "R");
    });
    ReadSection(Hooks, [&] {
        pugi::xml_node j = Child(root, "job");
        Job.time_start = ChildReal(j, "start");
        Job.time_stop = ChildReal(j, "stop");
        Job.Eo = ChildReal(j, "Eo");
        Job.Rg = ChildReal(j, "Rg");
        Job.compensate_phase = Switch(ChildBool(j, "comp_phase"));
        Job.down_sample_phase = Switch(ChildBool(j, "sample_phase"));
        Job.down_sample_SPL = Switch(ChildBool(j, "sample_SPL"));
        Job.trace = Switch(ChildBool(j, "trace"));
        Job.progress_step = ChildInt(j, "step");
        Broadband = j.child("broadband") && ChildBool(j, "broadband");
    });
    ReadSection(Hooks, [&] { Enclosure.LoadFromXML(Child(root, "Enclosure")); });
    ReadSection(Hooks, [&] { Child(root, "results"); });
}

void TTarvoProject::WriteXML() {
    try {
        Enclosure.SetFolder(DataFolder());
        pugi::xml_node root = Root();
        pugi::xml_node p = Child(root, "project");
        SetChildText(p, "Xsize", FormatInt(Xsize));
        SetChildText(p, "Ysize", FormatInt(Ysize));
        SetChildText(p, "Zsize", FormatInt(Zsize));
        SetChildText(p, "MicX", FormatInt(MicX));
        SetChildText(p, "MicY", FormatInt(MicY));
        SetChildText(p, "MicZ", FormatInt(MicZ));
        SetChildText(p, "Compression", FormatInt(Compression));
        SetChildText(p, "VisualResult", FormatBool(VisualResult));
        SetChildText(p, "Symmetry", FormatBool(Symmetry));
        SetChildText(p, "GridSize", FormatReal(GridSize));
        SetChildText(p, "FreqMin", FormatReal(FreqMin));
        SetChildText(p, "FreqMax", FormatReal(FreqMax));
        SetChildText(p, "FreqStep", FormatReal(FreqStep));
        SetChildText(p, "DataMode", FormatInt(DataMode));
        // Written once used, so a project without walls stays as older versions wrote it.
        bool facesWritten = !AllAbsorbing(Faces);
        for (const char* name : kFaceElements) facesWritten = facesWritten || p.child(name);
        if (facesWritten)
            for (std::size_t n = 0; n < Faces.size(); ++n)
                SetChildText(p, kFaceElements[n], FormatReal(Faces[n]));

        pugi::xml_node d = Child(root, "driver");
        SetChildText(d, "Re", FormatReal(Driver.Re));
        SetChildText(d, "Sd", FormatReal(Driver.Sd));
        SetChildText(d, "Fs", FormatReal(Driver.Fs));
        SetChildText(d, "Vas", FormatReal(Driver.Vas));
        SetChildText(d, "Qes", FormatReal(Driver.Qes));
        SetChildText(d, "Qms", FormatReal(Driver.Qms));
        SetChildText(d, "Le", FormatReal(Driver.Le));
        SetChildText(d, "Xd", FormatInt(Driver.x1));
        SetChildText(d, "Yd", FormatInt(Driver.x2));
        SetChildText(d, "Zd", FormatInt(Driver.x3));
        SetChildText(d, "Mms", FormatReal(Driver.Mms));
        SetChildText(d, "Cms", FormatReal(Driver.Cms));
        SetChildText(d, "Rms", FormatReal(Driver.Rms));
        SetChildText(d, "BL", FormatReal(Driver.BL));
        SetChildText(d, "R", FormatReal(Driver.Radius));

        pugi::xml_node j = Child(root, "job");
        SetChildText(j, "start", FormatReal(Job.time_start));
        SetChildText(j, "stop", FormatReal(Job.time_stop));
        SetChildText(j, "Eo", FormatReal(Job.Eo));
        SetChildText(j, "Rg", FormatReal(Job.Rg));
        SetChildText(j, "comp_phase", FormatBool(Job.compensate_phase != 0));
        SetChildText(j, "sample_phase", FormatBool(Job.down_sample_phase != 0));
        SetChildText(j, "sample_SPL", FormatBool(Job.down_sample_SPL != 0));
        SetChildText(j, "trace", FormatBool(Job.trace != 0));
        SetChildText(j, "step", FormatInt(Job.progress_step));
        // Written once used, so a file that never was stays as older versions wrote it.
        if (Broadband || j.child("broadband")) SetChildText(j, "broadband", FormatBool(Broadband));

        Enclosure.SaveToXML(Child(root, "Enclosure"));
        Child(root, "results");
    } catch (const std::exception& e) {
        Hooks.Trace(std::string("SaveXML Error: ") + e.what());
    }
}

void TTarvoProject::SaveToFile() {
    // The layer bitmaps made since the last save come first: the project file
    // that lists them is written only once they are there.
    if (Enclosure.HasUnsavedBitmaps()) {
        if (FileName.empty())
            throw Error("The project has no file name to save its bitmaps beside");
        PrepareDataFolder(DataFolder());
        Enclosure.WriteUnsavedBitmaps(DataFolder());
    }
    WriteXML();
    // Written beside the old file and renamed over it: a failed save never
    // leaves a half-written project.
    // Written as UTF-8, so it must say so: a kept Latin-1 declaration would
    // garble every non-ASCII text on the next read.
    DeclareUtf8(document_);
    std::ostringstream text;
    document_.save(text, "   ", pugi::format_default, pugi::encoding_utf8);
    const std::string bytes = text.str();
    SafeFileWriter file(FileName);
    if (!file.open() || !file.write(bytes.data(), bytes.size()) || !file.commit())
        throw Error("Cannot write the project \"" + PathToUtf8(FileName) + "\": " + file.error());
    RemoveStaleTemporaries();
}

void TTarvoProject::RemoveStaleTemporaries() const {
    // What a killed save left: of this project file, of its layer bitmaps
    // and of its result files.
    const std::string own = FileName.filename().string();
    aurivo::RemoveStaleTemporaries(FileName.parent_path(),
                                   [&](const std::string& target) { return target == own; });
    const auto endsWith = [](const std::string& text, const char* tail) {
        const std::string t(tail);
        return text.size() > t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
    };
    aurivo::RemoveStaleTemporaries(
        DataFolder(), [&](const std::string& target) { return endsWith(target, ".bmp"); });
    aurivo::RemoveStaleTemporaries(
        DataFolder() / "data", [&](const std::string& target) { return endsWith(target, ".3dz"); });
}

void TTarvoProject::StoreResults(bool rewriteSaved) {
    aurivo::StoreResults(Root(), Data, Hooks, rewriteSaved);
}

void TTarvoProject::LoadResults() {
    aurivo::LoadResults(Root(), Data, Context(), Hooks);
}

} // namespace aurivo
