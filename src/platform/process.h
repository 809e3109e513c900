#pragma once
// What the running process is and where it may run.

#include <cstddef>

namespace kestrune {

// This process's id.
int process_id();

// The processors this process may run on (fewer than the machine's when it
// is pinned to some); the machine's count when that cannot be asked.
std::size_t usable_processors();

// Whether the process's standard error goes to a terminal (a person watches
// it, so progress may be shown there).
bool error_output_is_terminal();

// Stops this process (SIGSTOP) until it is continued or killed: the seam of
// tests that act, or kill, at an exact step.
void stop_this_process();

}  // namespace kestrune
