// aurivo-cli info FILE.avo and aurivo-cli export FILE.avo [--frd FILE] [--zma FILE] ...
#include "cli_common.h"
#include "commands.h"
#include "directivity.h"
#include "project_keys.h"
#include "project_lock.h"
#include "response_export.h"
#include "result_tables.h"
#include "safe_write.h"
#include "settle_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace aurivo::cli {
namespace {

using Row = ResponsePoint;

// Shared by `info` and `export`. In `info` it turns the failing exit of a project with unreadable
// parts into success; the problems are still printed. In `export` it lets the readable results be
// written instead of refusing to write anything.
const QCommandLineOption kIgnoreDamaged(
    QStringLiteral("ignore-damaged"),
    QStringLiteral("succeed even when some result files are missing, damaged or of another run "
                   "(they are still reported and left out)"));

// Warns about every part of the project that could not be read; true when
// there was one.
bool ReportProblems(const QString& command, const TTarvoProject& p) {
    // The list is fetched once, so the lines printed and the returned flag come from the same
    // call.
    const std::vector<std::string> problems = p.LoadProblems();
    for (const std::string& line : problems)
        PrintError(QStringLiteral("%1: warning: %2").arg(command, QString::fromStdString(line)));
    return !problems.empty();
}

// "-" is standard output, so an export can feed a pipe.
bool WriteText(const QString& path, const std::string& text) {
    // Only the exact text "-" selects standard output. The flush is checked so that a closed pipe
    // or a full device fails here and is reported, instead of going unnoticed at exit.
    if (path == QStringLiteral("-")) {
        const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                        std::fflush(stdout) == 0;
        if (!ok) PrintError(QStringLiteral("export: cannot write to standard output"));
        return ok;
    }
    QString error;
    // Every other path goes through WriteFileSafely. On failure it fills `error`, and that text is
    // shown next to the path.
    if (!WriteFileSafely(path, QByteArray::fromStdString(text), error)) {
        PrintError(QStringLiteral("export: cannot write %1: %2").arg(path, error));
        return false;
    }
    return true;
}

// true or false when the result's settling was measured, null otherwise.
QJsonValue Settled(const Row& r) {
    // A result without a settling measurement gives JSON null rather than true or false. When it
    // was measured, settled is the negation of `unsettled`, so a measured result with `unsettled`
    // false gives true.
    if (!r.settleChange) return QJsonValue(QJsonValue::Null);
    return !r.unsettled;
}

// Names the first output that would overwrite the project, its lock, one of
// its layer bitmaps or result files, or another output of the same command;
// empty when none does.
std::string OutputClash(const TTarvoProject& p,
                        const std::vector<std::pair<std::string, std::filesystem::path>>& outputs) {
    namespace fs = std::filesystem;
    // weakly_canonical also resolves paths whose last parts do not exist yet, so a new output file
    // can still be matched against the project's files. An error on either side counts as
    // "different", so a path that cannot be resolved never blocks an export.
    const auto same = [](const fs::path& a, const fs::path& b) {
        std::error_code ec1, ec2;
        const fs::path x = fs::weakly_canonical(a, ec1), y = fs::weakly_canonical(b, ec2);
        return !ec1 && !ec2 && x == y;
    };
    // The project file and its lock come first. If an output matches several owned entries, the
    // first match decides the message.
    std::vector<std::pair<std::string, fs::path>> owned = {
        {"the project file", p.FileName},
        {"the project's lock", ProjectLock::LockFileOf(p.FileName)}};
    // One bitmap per enclosure layer, each in the enclosure's folder.
    for (int n = 0; n < p.Enclosure.LayerCount(); ++n)
        owned.emplace_back("a layer bitmap of the project",
                           p.Enclosure.Folder() / p.Enclosure.LayerFileName(n));
    // These are the result files the loaded data lists.
    for (int n = 0; n < p.Data.Count(); ++n)
        owned.emplace_back("a result file of the project", p.Data.At(n)->ResultFileName());
    // Every entry of the data folder's "data" directory is added too, including files the loaded
    // data does not list. If the directory cannot be checked or read, the error codes make this
    // add nothing.
    if (std::error_code ec; fs::is_directory(p.DataFolder() / "data", ec))
        for (const auto& entry : fs::directory_iterator(p.DataFolder() / "data", ec))
            owned.emplace_back("a result file of the project", entry.path());
    // Each output is checked against the project's files first, then against earlier outputs only,
    // so each pair is compared once. For example, `--frd a.txt --csv a.txt` gives "--csv and --frd
    // name the same file a.txt", because the collection order puts `--frd` first.
    for (std::size_t n = 0; n < outputs.size(); ++n) {
        const auto& [option, path] = outputs[n];
        for (const auto& [what, file] : owned)
            if (same(path, file)) {
                std::string text = option;
                text += " ";
                text += PathToUtf8(path);
                text += " is ";
                text += what;
                return text;
            }
        for (std::size_t k = 0; k < n; ++k)
            if (same(path, outputs[k].second)) {
                std::string text = option;
                text += " and ";
                text += outputs[k].first;
                text += " name the same file ";
                text += PathToUtf8(path);
                return text;
            }
    }
    return {};
}

// A value as JSON: switches as booleans, "x,y,z" as an array, numbers as
// numbers.
QJsonValue JsonValue(const std::string& text) {
    // Only the exact spellings "True" and "False" become booleans. Any other text goes through the
    // number parse below.
    if (text == "True" || text == "False") return text == "True";
    // Every comma-separated part must parse as a double, otherwise the whole text is returned
    // unchanged as a string. For example, "0.5,1,2" gives [0.5,1,2] and "a,1" gives the string
    // "a,1".
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char(','));
    QJsonArray numbers;
    for (const QString& part : parts) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (!ok) return QString::fromStdString(text);
        numbers.append(v);
    }
    // A single part is unwrapped, so "12" becomes the number 12 rather than the array [12].
    return parts.size() == 1 ? numbers.at(0) : QJsonValue(numbers);
}

// Everything `info` shows, for scripts: the values by key, the results and
// what could not be read.
void PrintJson(TTarvoProject& p) {
    QJsonObject values;
    // The keys and values are the ones `aurivo-cli get` uses, so a script can feed a key from here
    // straight to `get`.
    for (const std::string& key : ProjectKeys())
        values.insert(QString::fromStdString(key), JsonValue(GetProjectValue(p, key)));
    QJsonArray results;
    const std::vector<Row> rows = MicResponse(p);
    // The extras are indexed in parallel with `rows`: excursion[n] and delay[n] belong to rows[n].
    const ResponseExtras extras = ComputeResponseExtras(p, rows);
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const Row& r = rows[n];
        results.append(QJsonObject{{QStringLiteral("freq"), double(r.frequency)},
                                   {QStringLiteral("spl"), double(r.spl)},
                                   {QStringLiteral("phase"), double(r.phase)},
                                   {QStringLiteral("z"), double(r.z)},
                                   {QStringLiteral("z_phase"), double(r.zPhase)},
                                   {QStringLiteral("excursion_mm"), extras.excursion[n]},
                                   {QStringLiteral("group_delay_ms"), extras.delay[n]},
                                   {QStringLiteral("settled"), Settled(r)}});
    }
    QJsonArray problems;
    // The problems are also in the JSON. After this function returns, RunInfo prints the same
    // lines again to standard error as warnings.
    for (const std::string& line : p.LoadProblems()) problems.append(QString::fromStdString(line));
    const QJsonObject root{
        {QStringLiteral("project"), QString::fromStdString(PathToUtf8(p.FileName))},
        {QStringLiteral("values"), values},
        {QStringLiteral("layers"), p.Enclosure.LayerCount()},
        {QStringLiteral("results"), results},
        {QStringLiteral("problems"), problems}};
    // The JSON alone goes to standard output. Warnings go to standard error, so the output stays
    // parseable.
    std::fputs(QJsonDocument(root).toJson(QJsonDocument::Indented).constData(), stdout);
}

} // namespace

// Exit codes: usage errors come from Parse. kFailed is returned when the project cannot be opened
// or printed, or when it has unreadable parts and `--ignore-damaged` is absent. Otherwise the
// result is kOk.
int RunInfo(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints a project's parameters and results."));
    parser.addPositionalArgument(QStringLiteral("FILE.avo"), QStringLiteral("project file"));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("print as JSON: values by key (as aurivo-cli get names them), results, "
                       "problems"));
    parser.addOptions({kIgnoreDamaged, json});
    int exit = kOk;
    // When Parse returns false it has already set `exit`, for example to the usage or help code.
    if (!Parse(parser, QStringLiteral("info"), arguments, 1, exit)) return exit;
    bool damaged = false;
    try {
        auto project = OpenProject(parser.positionalArguments().at(0));
        TTarvoProject& p = *project;
        // The JSON branch returns early and applies the same damage rule. The settle note printed
        // by the text branch is not given here.
        if (parser.isSet(json)) {
            PrintJson(p);
            damaged = ReportProblems(QStringLiteral("info"), p);
            return damaged && !parser.isSet(kIgnoreDamaged) ? kFailed : kOk;
        }
        const DriverParameters& d = p.Driver;
        // Only DataMode values up to 2 index this table; larger values print "?".
        const char* modes[] = {"None", "File", "Memory"};
        std::printf("Project      %s\n", PathToUtf8(p.FileName).c_str());
        std::printf("Grid         %d x %d x %d cells of %.4f m%s\n", p.Xsize, p.Ysize, p.Zsize,
                    static_cast<double>(p.GridSize), p.Symmetry ? ", symmetric" : "");
        // The Walls line is left out when every face is absorbing, the default for new projects.
        if (!AllAbsorbing(p.Faces))
            std::printf("Walls        %s (reflection factor of the faces; 0 absorbing, 1 rigid)\n",
                        FormatFaces(p.Faces).c_str());
        std::printf("Driver       Re %.3f ohm, Sd %.5f m2, Fs %.2f Hz, Vas %.2f l, Qes %.3f, "
                    "Qms %.3f, Le %.5f H\n",
                    static_cast<double>(d.Re), static_cast<double>(d.Sd), static_cast<double>(d.Fs),
                    static_cast<double>(d.Vas), static_cast<double>(d.Qes),
                    static_cast<double>(d.Qms), static_cast<double>(d.Le));
        std::printf("             Mms %.5f kg, Cms %.6f m/N, Rms %.4f Ns/m, BL %.4f Tm, radius "
                    "%.3f cm, at (%d, %d, %d)\n",
                    static_cast<double>(d.Mms), static_cast<double>(d.Cms),
                    static_cast<double>(d.Rms), static_cast<double>(d.BL),
                    static_cast<double>(d.Radius), d.x1, d.x2, d.x3);
        std::printf("Microphone   (%d, %d, %d)\n", p.MicX, p.MicY, p.MicZ);
        std::printf("Job          %.4f to %.4f s, Eo %.3f V, Rg %.3f ohm\n",
                    static_cast<double>(p.Job.time_start), static_cast<double>(p.Job.time_stop),
                    static_cast<double>(p.Job.Eo), static_cast<double>(p.Job.Rg));
        std::printf("Plan         %.2f to %.2f Hz, step x%.5f\n", static_cast<double>(p.FreqMin),
                    static_cast<double>(p.FreqMax), static_cast<double>(p.FreqStep));
        std::printf("Enclosure    %d layer(s)\n", p.Enclosure.LayerCount());
        std::printf("Data mode    %s, compression %d\n", p.DataMode <= 2 ? modes[p.DataMode] : "?",
                    p.Compression);
        // These are the results at the microphone cell, one row per computed frequency.
        const std::vector<Row> rows = MicResponse(p);
        std::printf("Results      %zu\n", rows.size());
        // Excursion: peak, for the job's Eo; group delay: at the microphone,
        // time of flight included unless the job compensates the phase.
        if (!rows.empty())
            std::printf("%10s %10s %10s %10s %10s %10s %10s\n", "Freq, Hz", "SPL, dB", "Phase, deg",
                        "|Z|, ohm", "arg Z, deg", "Xmax, mm", "GD, ms");
        // The extras are computed even with no rows; the loop below then prints nothing.
        const ResponseExtras extras = ComputeResponseExtras(p, rows);
        for (std::size_t n = 0; n < rows.size(); ++n) {
            const Row& r = rows[n];
            std::printf("%10.2f %10.2f %10.2f %10.3f %10.2f %10.4f %10.3f%s\n",
                        static_cast<double>(r.frequency), static_cast<double>(r.spl),
                        static_cast<double>(r.phase), static_cast<double>(r.z),
                        static_cast<double>(r.zPhase), extras.excursion[n], extras.delay[n],
                        r.unsettled ? "  not settled" : "");
        }
        // Standard output is flushed before the note and the warnings go to standard error. On a
        // shared terminal the table therefore appears before them.
        std::fflush(stdout);
        // SettleSummary gives an empty line when there is nothing to note about settling.
        if (const std::string line = SettleSummary(p); !line.empty())
            std::fprintf(stderr, "Note: %s\n", line.c_str());
        // Problems are reported after the table, and their presence decides the exit code below.
        damaged = ReportProblems(QStringLiteral("info"), p);
    } catch (const std::exception& e) {
        // Any exception, whether from opening or reading, fails the command whatever
        // `--ignore-damaged` says.
        PrintError(QStringLiteral("info: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    return damaged && !parser.isSet(kIgnoreDamaged) ? kFailed : kOk;
}

// Nothing is written unless every check passes first: the numeric options, the project's
// readability, the presence of results, and clashes between the outputs and the project's own
// files. After that, the outputs are written in a fixed order.
int RunExport(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the microphone response (FRD: Hz, dB, degrees) and the driver's "
                       "impedance (ZMA: Hz, ohm, degrees) as text files."));
    parser.addPositionalArgument(QStringLiteral("FILE.avo"), QStringLiteral("project file"));
    const QCommandLineOption frd(QStringLiteral("frd"), QStringLiteral("response file"),
                                 QStringLiteral("FILE"));
    const QCommandLineOption zma(QStringLiteral("zma"), QStringLiteral("impedance file"),
                                 QStringLiteral("FILE"));
    const QCommandLineOption csv(
        QStringLiteral("csv"),
        QStringLiteral("every result as comma-separated values: freq, spl, phase, z, z_phase"),
        QStringLiteral("FILE"));
    const QCommandLineOption excursion(
        QStringLiteral("excursion"),
        QStringLiteral("peak diaphragm excursion for the job's Eo (Hz, mm)"),
        QStringLiteral("FILE"));
    const QCommandLineOption delay(
        QStringLiteral("group-delay"),
        QStringLiteral("group delay at the microphone (Hz, ms; time of flight included unless the "
                       "job compensates the phase)"),
        QStringLiteral("FILE"));
    const QCommandLineOption polar(
        QStringLiteral("polar"),
        QStringLiteral("the response on a horizontal and a vertical circle around the driver, one "
                       "FRD file per angle (\"NAME hor 30.frd\", \"NAME ver -30.frd\")"),
        QStringLiteral("DIR"));
    const QCommandLineOption polarName(
        QStringLiteral("polar-name"),
        QStringLiteral("NAME of the polar files (default: the project's name)"),
        QStringLiteral("NAME"));
    const QCommandLineOption polarRadius(
        QStringLiteral("polar-radius"),
        QStringLiteral("radius of the circles in m (default: the largest that fits the grid)"),
        QStringLiteral("M"));
    const QCommandLineOption polarStep(
        QStringLiteral("polar-step"),
        QStringLiteral("angle step in degrees, 0.5 to 90 (default 5)"), QStringLiteral("DEG"));
    const QCommandLineOption polarCentre(
        QStringLiteral("polar-centre"),
        QStringLiteral("centre of the circles as cells x,y,z (default: the driver)"),
        QStringLiteral("X,Y,Z"));
    parser.addOptions({frd, zma, csv, excursion, delay, polar, polarName, polarRadius, polarStep,
                       polarCentre, kIgnoreDamaged});
    int exit = kOk;
    if (!Parse(parser, QStringLiteral("export"), arguments, 1, exit)) return exit;
    // At least one output option is required. The polar tuning options alone do not count, because
    // they only matter together with `--polar`.
    if (!parser.isSet(frd) && !parser.isSet(zma) && !parser.isSet(csv) &&
        !parser.isSet(excursion) && !parser.isSet(delay) && !parser.isSet(polar)) {
        PrintError(QStringLiteral("export: give --frd FILE, --zma FILE, --csv FILE, --excursion "
                                  "FILE, --group-delay FILE and/or --polar DIR"));
        return kUsage;
    }
    PolarOptions polarOptions;
    // An option that is not set leaves the default in PolarOptions untouched. A parsed value that
    // is not finite is rejected like text that does not parse.
    auto number = [&](const QCommandLineOption& option, double& value) {
        if (!parser.isSet(option)) return true;
        bool ok = false;
        value = parser.value(option).toDouble(&ok);
        if (ok && std::isfinite(value)) return true;
        PrintError(QStringLiteral("export: --%1 \"%2\" is not a number")
                       .arg(option.names().at(0), parser.value(option)));
        return false;
    };
    if (!number(polarRadius, polarOptions.radius) || !number(polarStep, polarOptions.step))
        return kUsage;
    // The value needs exactly three comma-separated parts, each trimmed, so "10, 20,30" is
    // accepted and "10,20" is refused. The loop stops at the first part that fails.
    if (parser.isSet(polarCentre)) {
        const QStringList parts = parser.value(polarCentre).split(QLatin1Char(','));
        bool ok = parts.size() == 3;
        for (int a = 0; ok && a < 3; ++a) {
            polarOptions.centre[std::size_t(a)] = parts[a].trimmed().toDouble(&ok);
            ok = ok && std::isfinite(polarOptions.centre[std::size_t(a)]);
        }
        if (!ok) {
            PrintError(QStringLiteral("export: --polar-centre wants three numbers x,y,z"));
            return kUsage;
        }
        // This marks the centre as given, so the default (the driver) is no longer used.
        polarOptions.centreSet = true;
    }
    std::vector<std::pair<std::string, std::filesystem::path>> outputs;
    // Only file outputs take part in the clash check. "-" writes to standard output and cannot
    // overwrite a file, and the polar directory is left out. Each path is labelled with its option
    // name, such as "--frd".
    for (const QCommandLineOption* option : {&frd, &zma, &csv, &excursion, &delay})
        if (parser.isSet(*option) && parser.value(*option) != QStringLiteral("-"))
            outputs.emplace_back("--" + option->names().at(0).toStdString(),
                                 ToPath(parser.value(*option)));
    try {
        auto project = OpenProject(parser.positionalArguments().at(0));
        TTarvoProject& p = *project;
        // The rows are read before the damage check, and the damage check decides whether they may
        // be used.
        const std::vector<Row> rows = MicResponse(p);
        // A curve with holes written as if whole would mislead; only on
        // request are the readable results exported alone.
        if (ReportProblems(QStringLiteral("export"), p) && !parser.isSet(kIgnoreDamaged)) {
            PrintError(QStringLiteral("export: nothing written; --ignore-damaged exports the "
                                      "readable results"));
            return kFailed;
        }
        // A project without results fails even with `--ignore-damaged`, since there would be
        // nothing to write.
        if (rows.empty()) {
            PrintError(QStringLiteral("export: the project has no results"));
            return kFailed;
        }
        // The clash check runs before any file is written, so a clash leaves every output
        // untouched. It is treated as a usage error.
        if (const std::string clash = OutputClash(p, outputs); !clash.empty()) {
            PrintError(
                QStringLiteral("export: %1; nothing written").arg(QString::fromStdString(clash)));
            return kUsage;
        }
        // The project's path is embedded as the source in every text written below.
        const std::string source = PathToUtf8(p.FileName);
        auto write = [&](const QCommandLineOption& option, const std::string& text) {
            return WriteText(parser.value(option), text);
        };
        // Outputs are written in the order frd, zma, csv, excursion, group delay, polar. The first
        // failed write stops the command, and files already written stay as they are.
        if (parser.isSet(frd) && !write(frd, FrdText(p, source, rows))) return kFailed;
        if (parser.isSet(zma) && !write(zma, ZmaText(source, rows))) return kFailed;
        if (parser.isSet(csv) && !write(csv, CsvText(rows))) return kFailed;
        // The extras are computed once and shared by the excursion and group-delay files, and only
        // when one of them is requested.
        if (parser.isSet(excursion) || parser.isSet(delay)) {
            const ResponseExtras extras = ComputeResponseExtras(p, rows);
            if (parser.isSet(excursion) &&
                !write(excursion, ExcursionText(p, source, rows, extras)))
                return kFailed;
            if (parser.isSet(delay) && !write(delay, GroupDelayText(p, source, rows, extras)))
                return kFailed;
        }
        if (parser.isSet(polar)) {
            // Skipped angles and directivity problems are printed as notes and warnings but do not
            // fail the export.
            const PolarSet set = ComputeDirectivity(p, polarOptions);
            for (const std::string& line : set.layout.skipped)
                PrintError(QStringLiteral("export: note: %1").arg(QString::fromStdString(line)));
            for (const std::string& line : set.problems)
                PrintError(QStringLiteral("export: warning: %1").arg(QString::fromStdString(line)));
            // The default name is the project file's stem, so "room.avo" gives "room hor 30.frd"
            // and so on.
            const std::string name = parser.isSet(polarName) ? parser.value(polarName).toStdString()
                                                             : PathToUtf8(p.FileName.stem());
            const auto files =
                WritePolarSet(set, Utf8ToPath(parser.value(polar).toStdString()), name, source);
            // layout.radius is scaled by the grid's cell size to give the metres printed. For
            // example, 20 cells at 0.01 m print as 0.200 m.
            std::printf("Wrote %zu polar files (radius %.3f m, %zu frequencies) to %s\n",
                        files.size(), set.layout.radius * double(set.gridSize),
                        set.frequencies.size(), parser.value(polar).toLocal8Bit().constData());
        }
    } catch (const std::exception& e) {
        PrintError(QStringLiteral("export: %1").arg(QString::fromStdString(e.what())));
        return kFailed;
    }
    // Reached only when every requested output was written.
    return kOk;
}

} // namespace aurivo::cli
