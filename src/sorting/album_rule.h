#pragma once
// Albums without an album artist, which most ripped collections are: the
// files of a list that share a non-empty album text (compared without regard
// to letter case) and a source folder form an album. When no artist holds
// more than half of the album's files that name one, and at least three do,
// it is a compilation; otherwise it is the album of the artist that holds the
// most (the first of them in list order), so that a guest track stays with
// its album. Files without an artist follow the others; an album of which no
// file names an artist gets no verdict.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "musicinfo/music_info.h"
#include "sorting/placement.h"

namespace kestrune {

class SortingHost;

// The source folder a listed path lies in, as the album rule, companion files
// and pruning compare folders: absolute, lexically normal, no trailing
// separator.
std::string source_folder_key(std::string_view path);

// What the rule looks at of one row: its source folder (as source_folder_key
// gives it) and its cleaned album and artist.
struct AlbumKey {
  std::string folder, album, artist;
};

using AlbumVerdicts = std::vector<std::optional<AlbumVerdict>>;

// The verdict for each row's album; none for a row with an empty album or
// whose album names no artist.
AlbumVerdicts album_verdicts(const std::vector<AlbumKey>& rows);

// Reads the album keys of every row counted now, on up to four threads (each
// with a music info record of its own, MoreFormats as `music_info` has it),
// while this thread advances the progress and lets events be processed a few
// times a second; gives their verdicts. nullopt when the host asked to stop
// meanwhile.
std::optional<AlbumVerdicts> read_album_verdicts(SortingHost& host, Tmusicinfo& music_info);

}  // namespace kestrune
