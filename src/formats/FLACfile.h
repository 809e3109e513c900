#pragma once
// Reader for native FLAC files: the "fLaC" marker (after an ID3v2 tag some
// taggers put in front), then the metadata blocks: STREAMINFO for the stream
// values, VORBIS_COMMENT for the texts (through the Vorbis comment rules);
// every other block (PICTURE, PADDING, SEEKTABLE ...) is passed over by its
// length. Only the metadata blocks are read, never the audio frames.
// FLAC in Ogg is read too: its first packet holds 0x7F "FLAC", the mapping's
// version and header count, "fLaC" and STREAMINFO; each further header packet
// holds one metadata block. There the sample count comes from the granule
// position of the stream's last page.

#include <cstdint>
#include <string>

#include "formats/VorbisComment.h"

namespace kestrune {

class ReadOnlyFile;

class TFLACfile : public vorbiscomment::CommentFields {
 public:
  // True when the last Read found a STREAMINFO block with a sample rate and a
  // channel count. The texts are taken whether or not it did.
  bool Valid = false;
  // The FLAC stream was found in Ogg pages.
  bool Ogg = false;
  std::int64_t FileSizeBytes = 0;
  // Length of an ID3v2 tag in front of the marker (header, body, footer); 0
  // when there is none.
  std::int64_t ID3v2Size = 0;
  std::uint8_t Channels = 0;
  std::uint8_t BitsPerSample = 0;
  std::int32_t SampleRateHz = 0;
  // Samples per channel from STREAMINFO (in Ogg: from the last granule
  // position, else STREAMINFO); 0 when the encoder did not know it.
  std::int64_t Samples = 0;
  // The audio frames: from the end of the last metadata block to the end of
  // the file, less an ID3v1 tag there (in Ogg: from the page after the last
  // header packet); 0 when the metadata is cut short.
  std::int64_t AudioBytes = 0;
  // The comment fields come from CommentFields.
  std::int32_t Track = 0;  // the number before '/' in TRACKNUMBER; 0 when none or negative

  void Reset();
  // True when the file holds the "fLaC" marker at its start or right after a
  // leading ID3v2 tag, or begins with an Ogg page whose first packet is the
  // FLAC mapping's (version 1); false otherwise (a file that cannot be opened
  // too), with every field empty. Never throws. Of a name that comes twice
  // in the comments the first value counts, unless `repeats` says otherwise.
  bool Read(const std::string& path,
            vorbiscomment::Repeats repeats = vorbiscomment::Repeats::FirstWins);

  // Seconds: Samples / SampleRateHz; 0 when either is unknown.
  double PlayingTime() const;
  // kbit/s of the audio frames, AudioBytes * 8 / PlayingTime / 1000 rounded
  // half to even; 0 without a playing time.
  std::int32_t AverageBitrate() const;

 private:
  bool ReadOgg(const ReadOnlyFile& file, vorbiscomment::Repeats repeats);
};

}  // namespace kestrune
