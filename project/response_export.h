// The microphone response and the driver's impedance as the text files other
// programs read (FRD, ZMA, CSV, excursion, group delay): one writer for the
// command line, the windows and the Python module, with "." as decimal
// separator whatever the locale.
#pragma once

#include "result_tables.h"

#include <string>
#include <vector>

namespace aurivo {

class TTarvoProject;

// Per response point: the diaphragm's peak excursion (mm) for the job's
// drive and the group delay at the microphone (ms).
struct ResponseExtras {
    std::vector<double> excursion, delay;
};

ResponseExtras ComputeResponseExtras(const TTarvoProject& p,
                                     const std::vector<ResponsePoint>& rows);

// "* Freq(Hz)  SPL(dB)  Phase(deg)" rows after a comment header naming the
// project (source) and the microphone.
std::string FrdText(const TTarvoProject& p, const std::string& source,
                    const std::vector<ResponsePoint>& rows);
std::string ZmaText(const std::string& source, const std::vector<ResponsePoint>& rows);
// "freq,spl,phase,z,z_phase" and a row per point.
std::string CsvText(const std::vector<ResponsePoint>& rows);
std::string ExcursionText(const TTarvoProject& p, const std::string& source,
                          const std::vector<ResponsePoint>& rows, const ResponseExtras& extras);
std::string GroupDelayText(const TTarvoProject& p, const std::string& source,
                           const std::vector<ResponsePoint>& rows, const ResponseExtras& extras);

} // namespace aurivo
