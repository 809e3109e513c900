/*
 * Answers questions about the running process with direct POSIX and Linux calls and keeps no
 * state.
 */
#include "platform/process.h"

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

namespace kestrune {

int process_id() { return static_cast<int>(::getpid()); }

std::size_t usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 asks for the calling thread's mask; hardware_concurrency may itself give 0.
  return ::sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<std::size_t>(CPU_COUNT(&set))
                                                       : std::thread::hardware_concurrency();
}

bool error_output_is_terminal() { return ::isatty(STDERR_FILENO) != 0; }

void stop_this_process() { ::raise(SIGSTOP); }

}  // namespace kestrune
