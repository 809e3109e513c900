#pragma once
// Reader for Ogg Opus files: the OpusHead packet (channels, pre-skip, the
// encoder's input rate), the OpusTags packet (Vorbis comments, the later of
// two values of a name winning as in Ogg Vorbis) and the granule position of
// the stream's last page, found from the end of the file. Opus always plays
// at 48 kHz, whatever rate the encoder was given. Only the header packets and
// the tail of the file are read.

#include <cstdint>
#include <string>

#include "formats/VorbisComment.h"

namespace kestrune {

class TOpusfile : public vorbiscomment::CommentFields {
 public:
  std::int64_t FileSizeBytes = 0;
  // Length of an ID3v2 tag in front of the first page; 0 when there is none.
  std::int64_t ID3v2Size = 0;
  std::uint8_t Channels = 0;
  // The output rate: 48000 for every Opus stream that was read.
  std::int32_t SampleRateHz = 0;
  // The rate of the encoder's input, as OpusHead notes it; 0 when not noted.
  std::uint32_t InputSampleRateHz = 0;
  // Samples at 48 kHz the decoder drops at the start.
  std::uint16_t PreSkip = 0;
  // Granule position of the stream's last page (48 kHz samples, pre-skip
  // included); 0 when no such page was found.
  std::int64_t Granule = 0;
  // Where the audio pages begin (the page after the one on which OpusTags
  // ends) and how many bytes follow; 0 when the header packets are damaged.
  std::int64_t AudioOffset = 0;
  std::int64_t AudioBytes = 0;
  // The comment fields come from CommentFields.
  std::int32_t Track = 0;  // the number before '/' in TRACKNUMBER; 0 when none or negative

  void Reset();
  // True when the file's first Ogg page (after an optional ID3v2 tag) begins
  // an OpusHead packet of a version this reader knows; false otherwise (a file
  // that cannot be opened too), with every field empty. Never throws.
  bool Read(const std::string& path);

  // Seconds: (Granule - PreSkip) / 48000; 0 when unknown.
  double PlayingTime() const;
  // kbit/s of the audio pages, AudioBytes * 8 / PlayingTime / 1000 rounded
  // half to even; 0 without a playing time.
  std::int32_t AverageBitrate() const;
};

}  // namespace kestrune
