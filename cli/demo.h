#pragma once

namespace aurivo::cli {
// Runs the sample room at four frequencies and prints a table; returns the exit code.
int RunDemo();
} // namespace aurivo::cli
