#pragma once
// Reader for Ogg Vorbis files: stream values from the identification header,
// the known comment fields from the comment header, and the sample count from
// the granule position of the last page. It reads the start of the file, the
// comment packet and at most the last 12060 bytes, never the whole file.
// The last page is searched for by this reader's own rule, not by the page
// walk the Opus and FLAC readers share: the first "OggS" among the candidate
// starts 10 to 12060 bytes before the end counts, whatever its serial number
// and whether the page is whole there, so a file whose last page is damaged
// or cut off still gets its playing time from the granule position found there.

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/VorbisComment.h"

namespace kestrune {

class TOggVorbis : public vorbiscomment::CommentFields {
 public:
  std::int64_t FileSizeBytes = 0;
  std::uint8_t Channels = 0;
  std::int32_t SampleRateHz = 0;
  // Nominal bitrate of the identification header in kbit/s.
  std::uint16_t NominalBitrate = 0;
  // Granule position of the last page found (all 64 bits, signed); 0 when none.
  std::int64_t Samples = 0;
  // Length of an ID3v2 tag in front of the first page; 0 when there is none.
  std::int32_t ID3v2Size = 0;
  // Where the audio pages begin: the end of the page on which the third
  // header packet ends; 0 when the pages do not lead there.
  std::int64_t AudioOffset = 0;
  // The comment fields come from CommentFields.
  std::uint16_t Track = 0;  // TRACKNUMBER reduced to 0..255

  void Reset();
  // True when the file starts (after an optional ID3v2 tag) with an Ogg page
  // whose first packet is a Vorbis identification header; false otherwise,
  // with every field empty. Throws std::runtime_error when the file cannot be
  // opened; nothing else leaves it.
  bool Read(const std::string& path);

  // Seconds, from the sample count, or estimated from the nominal bitrate
  // when no usable last page was found.
  double PlayingTime() const;
  // kbit/s: the audio pages over the playing time of the last granule
  // position; the nominal bitrate when there is no usable granule position.
  std::uint16_t AverageBitrate() const;
};

// The comment rules live in VorbisComment.h, shared with the Opus and FLAC readers.
namespace oggvorbis {
using vorbiscomment::CommentFieldNames;
using vorbiscomment::DecodeUtf8;
using vorbiscomment::TrackFromText;
}  // namespace oggvorbis
}  // namespace kestrune
