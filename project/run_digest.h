// A digest of everything that makes a run's results: processes of one MPI job
// compare it, so that a job started on two different projects refuses instead
// of saving one project's results into the other.
#pragma once

#include <cstdint>

namespace aurivo {

class TTarvoProject;

// Every key but those of display and storage (data mode, compression, the 3D
// switch, the file's trace switch), and the enclosure's layers: their counts
// and their bitmaps' bytes (the unsaved ones from memory).
uint64_t RunInputsDigest(const TTarvoProject& project);

} // namespace aurivo
