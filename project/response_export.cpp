/*
 * Turns a project's result rows into the text of each export format. Each format starts with
 * comment lines beginning with '*' that name the project and, where the values depend on it, the
 * microphone cell. Then comes one line of fixed-decimal numbers per response point.
 * ComputeResponseExtras derives excursion and group delay from the rows, and ExcursionText and
 * GroupDelayText index its vectors by row, so both calls must be given the same rows.
 */
#include "response_export.h"

#include "driver_response.h"
#include "number_format.h"
#include "tarvo_project.h"

namespace aurivo {

namespace {

// Numbers of one row, separated by `separator`, each with its decimals.
std::string Row(std::initializer_list<std::pair<double, int>> values, char separator) {
    // Fields are joined with the separator only between them, and the line ends in a newline, so
    // rows concatenate straight into the file text.
    std::string line;
    for (const auto& [value, decimals] : values) {
        if (!line.empty()) line += separator;
        line += FormatFixed(value, decimals);
    }
    line += '\n';
    return line;
}

std::string MicrophoneLine(const TTarvoProject& p) {
    std::string text = "* Microphone at cell (";
    text += std::to_string(p.MicX);
    text += ", ";
    text += std::to_string(p.MicY);
    text += ", ";
    text += std::to_string(p.MicZ);
    text += ")\n";
    return text;
}

std::string ProjectLine(const std::string& source) {
    std::string text = "* Project: ";
    text += source;
    text += '\n';
    return text;
}

} // namespace

ResponseExtras ComputeResponseExtras(const TTarvoProject& p,
                                     const std::vector<ResponsePoint>& rows) {
    ResponseExtras e;
    std::vector<double> f, phase;
    for (const ResponsePoint& r : rows) {
        // Multiplied by 1000 for the mm that ResponseExtras holds. Each row adds exactly one
        // entry, so excursion lines up with rows by index.
        e.excursion.push_back(1000 * PeakExcursion(p.Driver, p.Job, r.frequency, r.z, r.zPhase));
        f.push_back(r.frequency);
        phase.push_back(r.phase);
    }
    e.delay = GroupDelay(f, phase);
    for (double& d : e.delay) d *= 1000;
    // Cut or padded with zeros to one value per row, since GroupDelayText reads delay[n] for every
    // row whatever length GroupDelay returned.
    e.delay.resize(rows.size(), 0);
    return e;
}

std::string FrdText(const TTarvoProject& p, const std::string& source,
                    const std::vector<ResponsePoint>& rows) {
    std::string text = "* Aurivo frequency response\n";
    text += ProjectLine(source);
    text += MicrophoneLine(p);
    text += "* Freq(Hz)  SPL(dB)  Phase(deg)\n";
    for (const ResponsePoint& r : rows)
        text += Row({{r.frequency, 4}, {r.spl, 4}, {r.phase, 4}}, ' ');
    return text;
}

// Takes no project: the impedance header carries no microphone line.
std::string ZmaText(const std::string& source, const std::vector<ResponsePoint>& rows) {
    std::string text = "* Aurivo driver impedance\n";
    text += ProjectLine(source);
    text += "* Freq(Hz)  Z(ohm)  Phase(deg)\n";
    for (const ResponsePoint& r : rows)
        text += Row({{r.frequency, 4}, {r.z, 4}, {r.zPhase, 4}}, ' ');
    return text;
}

std::string CsvText(const std::vector<ResponsePoint>& rows) {
    // No '*' comments here, only a line of column names, then five comma-separated columns per
    // row.
    std::string text = "freq,spl,phase,z,z_phase\n";
    for (const ResponsePoint& r : rows)
        text += Row({{r.frequency, 4}, {r.spl, 4}, {r.phase, 4}, {r.z, 4}, {r.zPhase, 4}}, ',');
    return text;
}

std::string ExcursionText(const TTarvoProject& p, const std::string& source,
                          const std::vector<ResponsePoint>& rows, const ResponseExtras& extras) {
    std::string text = "* Aurivo peak diaphragm excursion at Eo ";
    text += FormatFixed(p.Job.Eo, 3);
    text += " V\n";
    text += ProjectLine(source);
    text += "* Freq(Hz)  X(mm)\n";
    for (std::size_t n = 0; n < rows.size(); ++n)
        text += Row({{rows[n].frequency, 4}, {extras.excursion[n], 6}}, ' ');
    return text;
}

std::string GroupDelayText(const TTarvoProject& p, const std::string& source,
                           const std::vector<ResponsePoint>& rows, const ResponseExtras& extras) {
    std::string text = "* Aurivo group delay at the microphone\n";
    text += ProjectLine(source);
    text += MicrophoneLine(p);
    // The header records whether phase compensation removed the travel time, since the listed
    // delays differ between the two cases.
    text += p.Job.compensate_phase
                ? "* Time of flight from the driver removed (phase compensated)\n"
                : "* Time of flight to the microphone included\n";
    text += "* Freq(Hz)  Delay(ms)\n";
    for (std::size_t n = 0; n < rows.size(); ++n)
        text += Row({{rows[n].frequency, 4}, {extras.delay[n], 6}}, ' ');
    return text;
}

} // namespace aurivo
