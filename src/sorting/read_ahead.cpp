#include "sorting/read_ahead.h"

#include <algorithm>
#include <utility>

#include "platform/file.h"
#include "platform/process.h"
#include "sorting/sorting_run.h"

namespace kestrune {

namespace {

// The record's texts a placement uses, each cleaned into its value.
constexpr std::pair<std::string Tmusicinfo::*, std::string PlacementValues::*> kCleanedTexts[] = {
    {&Tmusicinfo::Artist, &PlacementValues::Artist},
    {&Tmusicinfo::Album, &PlacementValues::Album},
    {&Tmusicinfo::Genre, &PlacementValues::Genre},
    {&Tmusicinfo::Year, &PlacementValues::Year},
    {&Tmusicinfo::Title, &PlacementValues::Title},
    {&Tmusicinfo::Track, &PlacementValues::Track},
    {&Tmusicinfo::Comment, &PlacementValues::Comment},
    {&Tmusicinfo::Bitrate, &PlacementValues::Bitrate},
    {&Tmusicinfo::AlbumArtist, &PlacementValues::AlbumArtist},
    {&Tmusicinfo::Disc, &PlacementValues::Disc},
};

}  // namespace

PlacementValues read_clean_values(Tmusicinfo& record, const std::string& path) {
  record.Read(path);  // the fields tell what was found, not the result
  PlacementValues v;
  for (const auto& [text, value] : kCleanedTexts) v.*value = CleanValue(record.*text);
  v.audio = record.Audio;
  v.Compilation = record.Compilation;
  return v;
}

std::size_t RowReader::default_readers() { return 4; }

std::size_t RowReader::default_steady_readers() {
  // The processors this process may run on, less the one that places the files.
  const std::size_t cpus = usable_processors();
  return std::clamp<std::size_t>(cpus > 1 ? cpus - 1 : 1, 1, default_readers());
}

RowReader::RowReader(SortingHost& host, Tmusicinfo& record, std::size_t count, std::size_t readers,
                     std::size_t steady)
    : host_(host), record_(record), count_(count), slots_(kDepth) {
  // A list of one file has nothing to overlap with.
  if (count_ <= 1) return;
  readers = std::clamp<std::size_t>(readers, 1, kDepth);
  steady = std::clamp<std::size_t>(steady, 1, readers);
  for (std::size_t i = 0; i < readers; ++i) {
    threads_.emplace_back(
        [this, helper = i >= steady](std::stop_token stop) { read_loop(stop, helper); });
  }
}

RowReader::~RowReader() {
  // All are told first, so that none waits for the others to be joined.
  for (auto& t : threads_) t.request_stop();
}

bool RowReader::batch_ready(std::size_t row) const {
  if (!slots_[row % kDepth].ready) return false;
  if (to_read_.empty() && reading_ == 0) return true;
  for (std::size_t r = row + 1; r < row + kBatch; ++r) {
    if (r >= asked_ || !slots_[r % kDepth].ready) return false;
  }
  return true;
}

void RowReader::wake(bool all) {
  if (all) {
    work_.notify_all();
    if (from_disk_) help_.notify_all();
  } else {
    work_.notify_one();
    if (from_disk_) help_.notify_one();
  }
}

bool RowReader::work_to_do() const {
  return to_read_.size() >= kBatch ||
         (!to_read_.empty() && (all_asked_ || waiting_for_.has_value()));
}

// Handing over one value at a time would put one side to sleep and wake it
// for every file when the other is the slower: values and paths go over in
// batches of kBatch instead, or fewer when the other side has nothing else
// to do. A reader takes a batch of the paths waiting, so that several
// readers do not wake each other for every path. Helpers wait on a
// condition of their own: a wake meant for a steady reader is never taken
// by a helper that then goes back to sleep.
void RowReader::read_loop(std::stop_token stop, bool helper) {
  Tmusicinfo record;  // this thread's own: readers hold state
  std::vector<Ask> asks;
  bool from_disk = false;
  std::unique_lock lock(mutex_);
  std::condition_variable_any& wait_on = helper ? help_ : work_;
  const auto mine = [&] { return (!helper || from_disk_) && work_to_do(); };
  while (wait_on.wait(lock, stop, mine)) {
    const std::size_t take = std::min(to_read_.size(), kBatch);
    asks.clear();
    for (std::size_t i = 0; i < take; ++i) {
      asks.push_back(std::move(to_read_.front()));
      to_read_.pop_front();
    }
    reading_ += take;
    // What is left is for the others.
    if (work_to_do()) wake(false);
    lock.unlock();
    // Files that came from the disk: the next ones will too, so the parts
    // the readers look at are asked for all at once, and the disk serves
    // them together rather than one read after the other.
    if (from_disk) {
      for (const Ask& ask : asks) advise_ends(ask.path);
    }
    const long waits_before = voluntary_waits();
    for (Ask& ask : asks) {
      Read read;
      read.path = std::move(ask.path);
      read.more_formats = ask.more_formats;
      try {
        record.MoreFormats = read.more_formats;
        // Taken before the read: a change after it shows as a different file
        // at the row's turn, and the values are read again.
        read.identity = file_identity(read.path);
        read.values = read_clean_values(record, read.path);
      } catch (...) {
        read.failure = std::current_exception();
      }
      read.ready = true;
      lock.lock();
      --reading_;
      slots_[ask.row % kDepth] = std::move(read);
      if (waiting_for_ && batch_ready(*waiting_for_)) ready_.notify_one();
      lock.unlock();
    }
    // A read served from the page cache does not put the thread to sleep;
    // one from the disk does, about once for each part it looks at (a
    // processor taken by another thread does not count, nor does a lock
    // found taken now and then).
    from_disk = voluntary_waits() - waits_before >= 2 * static_cast<long>(take);
    lock.lock();
    if (from_disk && !from_disk_) help_.notify_all();
    from_disk_ = from_disk;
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
  if (threads_.empty()) {
    std::string path = host_.row_path(row);
    PlacementValues values = read_clean_values(record_, path);
    return {std::move(path), std::move(values)};
  }
  while (asked_ < count_ && asked_ < row + kDepth) {
    std::string path = host_.row_path(asked_);  // the host is asked on this thread only
    const std::lock_guard lock(mutex_);
    to_read_.push_back({asked_, std::move(path), record_.MoreFormats});
    ++asked_;  // changed under the lock: the readers look at it
    all_asked_ = asked_ == count_;
    if (to_read_.size() >= kBatch || all_asked_) wake(false);
  }

  Read read;
  {
    std::unique_lock lock(mutex_);
    Read& slot = slots_[row % kDepth];
    if (!slot.ready) {
      // The readers are behind: wake them for what is asked already, then
      // sleep until a batch is ready or nothing is left to read.
      waiting_for_ = row;
      wake(true);
      ready_.wait(lock, [&] { return batch_ready(row); });
      waiting_for_.reset();
    }
    read = std::move(slot);
    slot.ready = false;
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
