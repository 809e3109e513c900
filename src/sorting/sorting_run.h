#pragma once
// The sorting run over a list of files. The window and the command-line tool
// are its hosts: they hold the rows, the progress display and the event loop.

#include <cstddef>
#include <optional>
#include <string>

#include "musicinfo/music_info.h"
#include "settings/settings.h"
#include "sorting/journal.h"
#include "sorting/placement.h"
#include "sorting/sorting_plan.h"

namespace kestrune {

inline constexpr const char* kStatusTagOk = "Tag OK";
inline constexpr const char* kStatusNoTag = "No Tag";

class SortingHost {
 public:
  virtual ~SortingHost() = default;
  virtual std::size_t row_count() const = 0;
  virtual std::string row_path(std::size_t row) const = 0;
  virtual void set_row_status(std::size_t row, const std::string& status) = 0;
  // Shows the progress indicator with this maximum and position 0.
  virtual void progress_start(std::size_t maximum) = 0;
  virtual void progress_set(std::size_t position) = 0;
  virtual void progress_end() = 0;
  // Lets pending window events be processed once.
  virtual void process_events() {}
  // What placement did with the row's file.
  virtual void row_placed(std::size_t /*row*/, const PlaceResult& /*result*/) {}
  // Checked after each row: true ends the run after the current file.
  virtual bool stop_requested() const { return false; }
};

// Whether a run may go into this destination.
enum class DestinationState { Usable, NotChosen, Missing, NotAFolder };
DestinationState destination_state(const std::string& destination);

// Why a run into this destination must not start, in words; nullopt when it may.
std::optional<std::string> destination_problem(const std::string& destination);

// Walks the rows counted at the start, in order: reads each file, writes its
// status word, advances the progress, processes events once, then places the
// file and hands the outcome to the host. `settings` is read at every file, so
// changes made while events are processed take effect for the rows after. A
// row whose target an earlier row of this run took says which
// (PlaceResult::earlier_row).
//
// The files are read one at a time as described, but ahead: while one row is
// placed, reader threads read the next rows' files, each into its own music info
// record (see read_ahead.h; a mutex and condition variables hand the values
// over). All host calls stay on the calling thread, in the order above. A
// value read ahead for a path that no longer names the file that was read (an
// earlier placement of this run moved it away or placed a file there, under
// any spelling of the path) is read again, on the calling thread, with
// music_info.
// A recorder (a journal of the run) is told about every folder and transfer.
void RunSorting(SortingHost& host, Tmusicinfo& music_info, const std::string& destination,
                const SettingsValues& settings, PlacementRecorder* recorder = nullptr);

// The sorting run with its journal: ends after the current file once a
// journal line could not be written, and finishes the journal at the end.
// Without one (null: the user chose to go ahead when it could not be made)
// it is the plain run, which cannot be undone.
void RunSortingJournaled(SortingHost& host, Tmusicinfo& music_info, const std::string& destination,
                         const SettingsValues& settings, RunJournal* journal);

// The same walk (reading ahead likewise), planning each file instead of placing it (the same
// placement rules, with the settings of that moment), then finding the clashes
// between the rows. Nothing on disk changes. Ends early, with the rows done
// so far, when the host asks to stop.
SortingPlan PlanSorting(SortingHost& host, Tmusicinfo& music_info, const std::string& destination,
                        const SettingsValues& settings);

}  // namespace kestrune
