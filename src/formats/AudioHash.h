#pragma once
// A music file's audio apart from its tags: the bytes each container keeps
// its sound in (AudioWalk.h), hashed with XXH3-128. A file re-tagged by a
// tagger or remuxed by ffmpeg without re-encoding keeps its hash; another
// encoding of the same music, or a file cut short, gets another one. The
// format is told by the file's content, not by its name.
//
// Neither call is part of an ordinary read: they are asked for where a file
// must be compared with another.

#include <cstdint>
#include <optional>
#include <string>

namespace kestrune {

struct AudioDigest {
  std::uint64_t high = 0;  // XXH3-128 of the audio bytes
  std::uint64_t low = 0;
  std::int64_t bytes = 0;  // how many audio bytes were hashed

  bool operator==(const AudioDigest&) const = default;
  // The 128 bits as 32 lower-case hexadecimal digits, the high half first.
  std::string hex() const;
};

// How many bytes the audio takes, found without reading the audio wherever
// the container tells it (MP3, FLAC, WAV and MP4 read only their headers and
// tables; Ogg and WMA walk their page and packet headers). Two files whose
// audio lengths differ cannot hold the same audio. Nothing when the file
// cannot be opened or holds no audio of a container known here.
std::optional<std::int64_t> audio_length(const std::string& path);

// The hash of the audio bytes and their length; nothing as for audio_length.
std::optional<AudioDigest> audio_hash(const std::string& path);

// The same hash of every byte of the file, tags and all, and the file's
// size: what tells identical files apart. Nothing when it cannot be read.
std::optional<AudioDigest> file_hash(const std::string& path);

}  // namespace kestrune
