#pragma once
// Reading ahead in a walk over the file list. While the calling thread places
// one file, a second thread reads the values of the next few files, each with
// a music info record of its own (readers hold state), and hands back copies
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

#include "musicinfo/music_info.h"
#include "platform/file_ops.h"
#include "sorting/placement.h"

namespace kestrune {

class SortingHost;

// Reads one file through `record` and cleans the eight values placement uses.
PlacementValues read_clean_values(Tmusicinfo& record, const std::string& path);

// The values of the rows of one walk, taken in order: 0, 1, 2, ... Owned by the
// walk on the calling thread; the reader thread starts with it and is stopped
// and joined when it goes (after the file it is reading, if any).
class RowReader {
 public:
  // How many rows are asked for ahead of the one being placed, and how many
  // paths or values go over to the other thread at a time.
  static constexpr std::size_t kDepth = 16;
  static constexpr std::size_t kBatch = 4;

  // `record` is the caller's own, used on the calling thread for values that
  // must be read again.
  RowReader(SortingHost& host, Tmusicinfo& record, std::size_t count);
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

  struct Row {
    std::string path;
    PlacementValues values;
  };
  // The path and values of `row`, the row after the one taken last. Waits for
  // the reader thread when it is not that far yet.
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
    std::string path;
    bool more_formats = false;
  };
  struct Read {
    std::string path;
    bool more_formats = false;  // as the file was read
    // The file the path named just before it was read; nullopt when none.
    std::optional<FileIdentity> identity;
    PlacementValues values;
    std::exception_ptr failure;  // what the reader thread raised, rethrown by next()
  };

  void read_loop(std::stop_token stop);
  bool touched_since_asked(std::size_t row) const;

  SortingHost& host_;
  Tmusicinfo& record_;
  const std::size_t count_;
  std::size_t asked_ = 0;    // rows handed to the reader thread so far
  std::size_t current_ = 0;  // the row taken last
  // The last row whose placement changed the disk; nullopt while none has.
  std::optional<std::size_t> last_touch_;

  // Shared with the reader thread, guarded by mutex_: paths to read, in list
  // order, and values read, in the same order; whether the reader is reading
  // one, whether every row has been asked for, and whether the caller waits
  // for a value. changed_ wakes the reader when a batch of paths is asked for
  // (or the last ones, or the caller waits), and the caller when a batch of
  // values is ready (or the reader has nothing left to read).
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Ask> to_read_;
  std::deque<Read> done_;
  bool reading_ = false;
  bool all_asked_ = false;
  bool caller_waiting_ = false;

  // Last: started after what it uses, and on destruction stopped (a wait on
  // changed_ ends at the stop request) and joined before the rest goes.
  std::jthread thread_;
};

}  // namespace kestrune
