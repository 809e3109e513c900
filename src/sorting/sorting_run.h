#pragma once
// The sorting run over a list of files. The window and the command-line tool
// are its hosts: they hold the rows, the progress display and the event loop.

#include <cstddef>
#include <optional>
#include <string>

#include "musicinfo/music_info.h"
#include "settings/settings.h"
#include "sorting/aside.h"
#include "sorting/journal.h"
#include "sorting/left_behind.h"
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
  // The rows are walked, and what is left (the clashes between them) has no
  // count of its own: the indicator shows only that the work goes on, until
  // progress_start or progress_end.
  virtual void progress_busy() {}
  // Lets pending window events be processed once.
  virtual void process_events() {}
  // What placement did with the row's file.
  virtual void row_placed(std::size_t /*row*/, const PlaceResult& /*result*/) {}
  // Checked after each row: true ends the run after the current file.
  virtual bool stop_requested() const { return false; }
  // Asked before each row is placed: the destination the host's user chose
  // meanwhile, which the run takes for the rows after; empty keeps the run's.
  virtual std::string destination_now() const { return {}; }
  // The folder the row's file was listed from (Add dir, a dropped folder, a
  // folder on the command line); empty for a file added on its own.
  virtual std::string row_root(std::size_t /*row*/) const { return {}; }
  // After the last row: what became of the companion files of a source
  // folder, and the emptied folders removed (only where there was any).
  virtual void folder_done(const FolderAfter& /*folder*/) {}
};

// Whether a run may go into this destination.
enum class DestinationState { Usable, NotChosen, Missing, NotAFolder };
DestinationState destination_state(const std::string& destination);

// Why a run into this destination must not start, in words; nullopt when it may.
std::optional<std::string> destination_problem(const std::string& destination);

// Why nothing can be written into the destination folder (a read-only mount,
// no permission, an immutable folder), in the system's words; nullopt when
// it can. Looks without writing.
std::optional<std::string> destination_unwritable(const std::string& destination);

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
// A row whose target is taken learns what the file there holds; with
// `aside`, a move puts its source into the duplicates folder when that is
// the same recording (aside.h).
// A destination the host names anew (destination_now) is taken, once it is a
// folder and the recorder has noted it, for the rows placed after.
//
// With settings.KeepAlbums the album keys of every row are read first (with
// progress and events as for the rows), so that each file's album has its
// verdict (album_rule.h) before the first file is placed. With
// settings.Companions or settings.PruneSources on at the start, after the
// last row the companion files follow their albums and (in a move) emptied
// source folders go, as the settings are then (left_behind.h); the host hears
// of each folder.
void run_sorting(SortingHost& host, Tmusicinfo& music_info, const std::string& destination,
                 const SettingsValues& settings, PlacementRecorder* recorder = nullptr,
                 const DuplicatesAside* aside = nullptr);

// The sorting run with its journal: ends after the current file once a
// journal line could not be written, and finishes the journal at the end.
// Without one (null: the user chose to go ahead when it could not be made)
// it is the plain run, which cannot be undone.
void run_sorting_journaled(SortingHost& host, Tmusicinfo& music_info,
                           const std::string& destination, const SettingsValues& settings,
                           RunJournal* journal, const DuplicatesAside* aside = nullptr);

// The same walk (reading ahead likewise), planning each file instead of placing it (the same
// placement rules, with the settings of that moment), then finding the clashes
// between the rows. Nothing on disk changes. Ends early, with the rows done
// so far, when the host asks to stop. Rows whose targets are taken are
// compared with the files there, and with `aside` a move plans where their
// sources go (plan_existing.h); settings.FindDuplicates groups the listed
// files by recording once the walk is done.
SortingPlan plan_sorting(SortingHost& host, Tmusicinfo& music_info, const std::string& destination,
                         const SettingsValues& settings, const DuplicatesAside* aside = nullptr);

}  // namespace kestrune
