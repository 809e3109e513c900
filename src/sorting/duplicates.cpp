/*
 * Narrows a list of files to groups of copies in passes, each costlier than the last but run on
 * fewer files. Distinct readable files are put in buckets by audio length, or by size when that
 * length is unknown, and buckets of two or more are hashed and split by hash. The buckets hold
 * pointers into the vector of candidates, which must not grow or move once they are filled.
 * Results name files by their position in the caller's list.
 */
#include "sorting/duplicates.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "formats/AudioHash.h"
#include "platform/file_ops.h"

namespace kestrune {
namespace {

struct Candidate {
  std::size_t index = 0;
  std::int64_t size = 0;
  std::optional<std::int64_t> audio;  // the audio length, for files of a known container
  std::optional<AudioDigest> whole;   // the hash of all its bytes, once taken
};

// Calls go_on for each of `total` steps; remembers when it asked to stop.
class Steps {
 public:
  // Both references are kept, so the callback and the flag must outlive this object; the flag is
  // the result's own, which is how a stop reaches the caller.
  Steps(const DuplicateProgress& go_on, std::size_t total, bool& stopped)
      : go_on_(go_on), total_(total), stopped_(stopped) {}
  bool next() {
    ++done_;
    if (go_on_ && !go_on_(done_, total_)) stopped_ = true;
    return !stopped_;
  }

 private:
  const DuplicateProgress& go_on_;
  std::size_t total_, done_ = 0;
  bool& stopped_;
};

}  // namespace

DuplicateSearch find_duplicates(const std::vector<std::string>& paths,
                                const DuplicateProgress& go_on) {
  DuplicateSearch out;
  std::vector<Candidate> files;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto st = file_status(paths[i]);
    if (!st) {
      out.unreadable.push_back(i);
      continue;
    }
    // The insertion is itself the test for a repeat. It comes before the trial opening, so a
    // second name of an unreadable file is not reported again.
    if (!S_ISREG(st->st_mode) || !seen.emplace(st->st_dev, st->st_ino).second) continue;
    if (try_open_for_reading(paths[i]) != 0) {
      out.unreadable.push_back(i);
      continue;
    }
    files.push_back({i, static_cast<std::int64_t>(st->st_size), std::nullopt, std::nullopt});
  }
  out.files = files.size();

  // The lengths of the audio, from the headers; files without known audio
  // can still be copies byte for byte.
  Steps lengths(go_on, files.size(), out.stopped);
  for (Candidate& f : files) {
    f.audio = audio_length(paths[f.index]);
    if (!lengths.next()) return out;
  }
  std::map<std::int64_t, std::vector<Candidate*>> by_audio, by_size;
  // A file lands in one map only, so one with known audio is not compared with one without, even
  // at equal size.
  for (Candidate& f : files) (f.audio ? by_audio[*f.audio] : by_size[f.size]).push_back(&f);
  std::size_t to_hash = 0;
  for (const auto* buckets : {&by_audio, &by_size}) {
    // Counts just what the loop below hashes: buckets of 3, 1 and 2 files make 5 steps.
    for (const auto& [key, members] : *buckets) to_hash += members.size() > 1 ? members.size() : 0;
  }

  Steps hashes(go_on, to_hash, out.stopped);
  const auto whole = [&](Candidate& f) -> const std::optional<AudioDigest>& {
    // Kept in the candidate, so a group's first file is not read anew for each member compared
    // with it.
    if (!f.whole) f.whole = file_hash(paths[f.index]);
    return f.whole;
  };
  for (const bool audio : {true, false}) {
    for (auto& [key, members] : audio ? by_audio : by_size) {
      if (members.size() < 2) continue;
      std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<Candidate*>> by_hash;
      for (Candidate* f : members) {
        const auto hash = audio ? audio_hash(paths[f->index]) : whole(*f);
        if (!hash) {
          out.unreadable.push_back(f->index);
        } else {
          by_hash[{hash->high, hash->low}].push_back(f);
        }
        // A stop here skips the sorting at the end, so groups and unreadable files stay in the
        // order they were found.
        if (!hashes.next()) return out;
      }
      for (auto& [hash, same] : by_hash) {
        if (same.size() < 2) continue;
        DuplicateGroup group;
        if (audio) {
          group.audio_hash = AudioDigest{hash.first, hash.second, 0}.hex();
          group.audio_bytes = key;
        }
        std::sort(same.begin(), same.end(),
                  [](const Candidate* a, const Candidate* b) { return a->index < b->index; });
        Candidate& first = *same.front();
        group.members.push_back({first.index, Existing::Unknown});
        // Members are compared with the first alone: with sizes 100, 120 and 120, both later files
        // are SameAudio, even if they equal each other byte for byte.
        for (std::size_t m = 1; m < same.size(); ++m) {
          Candidate& f = *same[m];
          // Of the same audio, only a file of the first one's size can be
          // the same bytes.
          const bool identical = !audio || (f.size == first.size && whole(first) && whole(f) &&
                                            *whole(first) == *whole(f));
          group.members.push_back({f.index, identical ? Existing::Identical : Existing::SameAudio});
        }
        out.groups.push_back(std::move(group));
      }
    }
  }
  std::sort(out.groups.begin(), out.groups.end(), [](const auto& a, const auto& b) {
    return a.members.front().index < b.members.front().index;
  });
  std::sort(out.unreadable.begin(), out.unreadable.end());
  return out;
}

}  // namespace kestrune
