#pragma once
// What the running process is and where it may run.

#include <cstddef>

namespace kestrune {

// This process's id.
int process_id();

// The processors this process may run on (fewer than the machine's when it
// is pinned to some); the machine's count when that cannot be asked.
std::size_t usable_processors();

}  // namespace kestrune
