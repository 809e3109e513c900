#pragma once
// Reading ahead in a walk over the file list. While the calling thread places
// one file, a few reader threads read the values of the next files, each with
// a music info record of its own (readers hold state), and hand back copies
// of the cleaned values in list order. Everything the host sees stays on the
// calling thread: the row paths are asked for there, and rows are marked and
// placed there, in list order.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "musicinfo/music_info.h"
#include "platform/file_ops.h"
#include "sorting/placement.h"

namespace kestrune {

class SortingHost;

// Reads one file through `record` and cleans the eight values placement uses.
PlacementValues read_clean_values(Tmusicinfo& record, const std::string& path);

// The values of the rows of one walk, taken in order: 0, 1, 2, ... Owned by the
// walk on the calling thread; the reader threads start with it and are stopped
// and joined when it goes (after the file each is reading, if any).
class RowReader {
 public:
  // How many rows are asked for ahead of the one being taken, and how many
  // paths or values go over to the other threads at a time.
  static constexpr std::size_t kDepth = 16;
  static constexpr std::size_t kBatch = 4;
  // The reader threads of a walk: four. Files not in the page cache keep a
  // reader waiting for the disk far longer than for a processor, and four
  // readers (each asking for the ends of its next files at once when its
  // files come from the disk) keep a disk busy.
  static std::size_t default_readers();
  // Of those, the steady readers read always; the others help only while
  // the files come from the disk. With the files in the page cache, readers
  // beyond the processors left beside the one that places the files would
  // only take turns on them: one processor less than this process may use,
  // at least one, at most all.
  static std::size_t default_steady_readers();

  // `record` is the caller's own, used on the calling thread for values that
  // must be read again.
  RowReader(SortingHost& host, Tmusicinfo& record, std::size_t count,
            std::size_t readers = default_readers(), std::size_t steady = default_steady_readers());
  ~RowReader();
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

  struct Row {
    std::string path;
    PlacementValues values;
  };
  // The path and values of `row`, the row after the one taken last. Waits for
  // the reader threads when they are not that far yet.
  Row next(std::size_t row);

  // The placement of the row taken last changed the disk (moved a source
  // away, put a file at a target, made folders). A later row whose file may
  // have been read before is looked at again at its turn: when its path no
  // longer names the file that was read (by device and inode, so whatever
  // the spelling of the path), it is read again, on the calling thread.
  void touched();

 private:
  // A path to read, with the caller's record's MoreFormats at the moment it
  // was asked for: the reader thread's record reads it the same way.
  struct Ask {
    std::size_t row = 0;
    std::string path;
    bool more_formats = false;
  };
  struct Read {
    bool ready = false;  // read, and not yet taken
    std::string path;
    bool more_formats = false;  // as the file was read
    // The file the path named just before it was read; nullopt when none.
    std::optional<FileIdentity> identity;
    PlacementValues values;
    std::exception_ptr failure;  // what the reader thread raised, rethrown by next()
  };

  void read_loop(std::stop_token stop, bool helper);
  // Under mutex_: paths wait that a reader should take now.
  bool work_to_do() const;
  // Under mutex_: wakes a steady reader (all: every reader), and the helpers
  // likewise while files come from the disk.
  void wake(bool all);
  bool touched_since_asked(std::size_t row) const;
  // Under mutex_: `row` is read, and so are the kBatch - 1 after it (or all
  // that will be, when nothing more is to be read).
  bool batch_ready(std::size_t row) const;

  SortingHost& host_;
  Tmusicinfo& record_;
  const std::size_t count_;
  std::size_t asked_ = 0;    // rows handed to the reader threads so far (changed under mutex_)
  std::size_t current_ = 0;  // the row taken last
  // The last row whose placement changed the disk; nullopt while none has.
  std::optional<std::size_t> last_touch_;

  // Shared with the reader threads, guarded by mutex_: paths to read, in list
  // order; the values read, row `r` in slot r % kDepth (a row is asked for
  // only once the row kDepth before it is taken); how many readers are
  // reading one; whether every row has been asked for; the row the caller
  // waits for, if any. work_ wakes the steady readers when a batch of paths
  // is asked for (or the last ones, or the caller waits), help_ the helpers
  // likewise while files come from the disk; ready_ wakes the caller when
  // its row and the batch after it are read (or nothing is left to read).
  std::mutex mutex_;
  std::condition_variable_any work_, help_;
  std::condition_variable ready_;
  std::deque<Ask> to_read_;
  std::vector<Read> slots_;
  std::size_t reading_ = 0;
  // The last batch a reader read came from the disk.
  bool from_disk_ = false;
  bool all_asked_ = false;
  std::optional<std::size_t> waiting_for_;

  // Last: started after what they use, and on destruction stopped (a wait on
  // work_ ends at the stop request) and joined before the rest goes.
  std::vector<std::jthread> threads_;
};

}  // namespace kestrune
