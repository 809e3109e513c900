#pragma once
// Duplicates in a list of files: files with the same bytes, and files with
// the same audio under other tags (a copy re-tagged by a player or a
// tagger). Candidates are found by what costs nothing to learn: a file's
// size, and the length of its audio bytes, which the containers' headers
// tell (formats/AudioHash.h). Only files that share a size or an audio
// length with another are read whole.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sorting/existing.h"

namespace kestrune {

struct DuplicateMember {
  std::size_t index = 0;  // into the list given
  // Beside the group's first member: Identical or SameAudio (Unknown for the first).
  Existing same = Existing::Unknown;
};

// Files of one recording, in list order: the first is the one kept in mind,
// every other is "the same recording as" it.
struct DuplicateGroup {
  std::vector<DuplicateMember> members;
  std::string audio_hash;  // hexadecimal; empty for files without known audio
  std::int64_t audio_bytes = 0;
};

struct DuplicateSearch {
  std::vector<DuplicateGroup> groups;   // by the list position of their first member
  std::vector<std::size_t> unreadable;  // indexes of files that could not be read
  std::size_t files = 0;                // distinct files looked at
  bool stopped = false;                 // `go_on` asked to stop: groups are incomplete
};

// Called now and then with the number of files done of a pass; false stops
// the search.
using DuplicateProgress = std::function<bool(std::size_t done, std::size_t total)>;

// Groups the listed files. A file listed twice (or two names of one file,
// hard links) counts once: it is no second copy. Files that are not
// regular files are passed over.
DuplicateSearch find_duplicates(const std::vector<std::string>& paths,
                                const DuplicateProgress& go_on = {});

}  // namespace kestrune
