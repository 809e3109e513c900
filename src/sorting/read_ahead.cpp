#include "sorting/read_ahead.h"

#include "sorting/sorting_run.h"

namespace kestrune {

PlacementValues read_clean_values(Tmusicinfo& record, const std::string& path) {
  record.Read(path);  // the fields tell what was found, not the result
  PlacementValues v;
  v.Artist = CleanValue(record.Artist);
  v.Album = CleanValue(record.Album);
  v.Genre = CleanValue(record.Genre);
  v.Year = CleanValue(record.Year);
  v.Title = CleanValue(record.Title);
  v.Track = CleanValue(record.Track);
  v.Comment = CleanValue(record.Comment);
  v.Bitrate = CleanValue(record.Bitrate);
  v.audio = record.Audio;
  v.AlbumArtist = CleanValue(record.AlbumArtist);
  v.Disc = CleanValue(record.Disc);
  v.Compilation = record.Compilation;
  return v;
}

RowReader::RowReader(SortingHost& host, Tmusicinfo& record, std::size_t count)
    : host_(host), record_(record), count_(count) {
  // A list of one file has nothing to overlap with.
  if (count_ > 1) thread_ = std::jthread([this](std::stop_token stop) { read_loop(stop); });
}

// Handing over one value at a time would put one side to sleep and wake it
// for every file when the other is the slower: values and paths go over in
// batches of kBatch instead, or fewer when the other side has nothing else
// to do.
void RowReader::read_loop(std::stop_token stop) {
  Tmusicinfo record;  // this thread's own: readers hold state
  std::unique_lock lock(mutex_);
  const auto work_to_do = [&] {
    return to_read_.size() >= kBatch || (!to_read_.empty() && (all_asked_ || caller_waiting_));
  };
  while (changed_.wait(lock, stop, work_to_do)) {
    Read read;
    read.path = std::move(to_read_.front().path);
    read.more_formats = to_read_.front().more_formats;
    to_read_.pop_front();
    reading_ = true;
    lock.unlock();
    try {
      record.MoreFormats = read.more_formats;
      // Taken before the read: a change after it shows as a different file
      // at the row's turn, and the values are read again.
      read.identity = file_identity(read.path);
      read.values = read_clean_values(record, read.path);
    } catch (...) {
      read.failure = std::current_exception();
    }
    lock.lock();
    reading_ = false;
    done_.push_back(std::move(read));
    if (caller_waiting_ && (done_.size() >= kBatch || to_read_.empty())) changed_.notify_all();
  }
}

// A row is asked for when the row kDepth - 1 before it is taken, so only the
// placements of the kDepth - 1 rows before it can have come after its read;
// older ones were on disk before it was asked for.
bool RowReader::touched_since_asked(std::size_t row) const {
  if (!last_touch_) return false;
  const std::size_t touch = *last_touch_;
  return touch < row && row < touch + kDepth;
}

RowReader::Row RowReader::next(std::size_t row) {
  current_ = row;
  if (!thread_.joinable()) {
    std::string path = host_.row_path(row);
    PlacementValues values = read_clean_values(record_, path);
    return {std::move(path), std::move(values)};
  }
  for (; asked_ < count_ && asked_ < row + kDepth; ++asked_) {
    std::string path = host_.row_path(asked_);  // the host is asked on this thread only
    const std::lock_guard lock(mutex_);
    to_read_.push_back({std::move(path), record_.MoreFormats});
    all_asked_ = asked_ + 1 == count_;
    if (to_read_.size() >= kBatch || all_asked_) changed_.notify_all();
  }

  Read read;
  {
    std::unique_lock lock(mutex_);
    if (done_.empty()) {
      // The reader is behind: wake it for what is asked already, then sleep
      // until a batch is ready or it has nothing left to read.
      caller_waiting_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] {
        return done_.size() >= kBatch || (!done_.empty() && to_read_.empty() && !reading_);
      });
      caller_waiting_ = false;
    }
    read = std::move(done_.front());
    done_.pop_front();
  }
  if (read.failure) std::rethrow_exception(read.failure);
  // An earlier placement of this run may have moved the file away or put
  // one there, under this spelling of the path or another: the path is read
  // again when it no longer names the file that was read. So it is when the
  // MoreFormats setting changed since the file was asked for (it is read now
  // as it would be read now).
  if ((touched_since_asked(row) && file_identity(read.path) != read.identity) ||
      read.more_formats != record_.MoreFormats) {
    read.values = read_clean_values(record_, read.path);
  }
  return {std::move(read.path), std::move(read.values)};
}

void RowReader::touched() { last_touch_ = current_; }

}  // namespace kestrune
