#pragma once
// Reader for MP4 audio files (.m4a: AAC or ALAC). It walks the atoms by their
// headers only: the top level (moov before or after mdat; mdat is passed over
// by its size, its content never read), moov/trak/mdia for the first sound
// track (hdlr "soun": mdhd for the time scale and duration, the sample entry
// and its esds for the bit rate), and moov/udta/meta/ilst for the tag items.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {

class TMP4file {
 public:
  // True when the last Read found a sound track whose mdhd gave a time scale.
  // The tag texts are taken whether or not it did.
  bool Valid = false;
  std::int64_t FileSizeBytes = 0;
  // Type of the sound track's sample entry: "mp4a" (AAC), "alac" ...
  std::string Codec;
  // From the AAC configuration in esds, else from the sample entry.
  std::uint16_t Channels = 0;
  // The sound track's time scale (mdhd), which for audio is the sample rate:
  // the 16.16 field of the sample entry cannot hold rates above 65535 Hz.
  std::int32_t SampleRateHz = 0;
  // The sound track's duration in time-scale units (mdhd); 0 when unknown.
  std::uint64_t Duration = 0;
  // Bit rates of the esds DecoderConfigDescriptor in bit/s; 0 when absent
  // (ALAC has no esds) or not filled in by the writer.
  std::uint32_t EsdsAverageBitrate = 0;
  std::uint32_t EsdsMaxBitrate = 0;
  // Content bytes of the top-level mdat atoms (cut at the end of the file).
  std::int64_t MediaDataBytes = 0;
  std::string Title;       // ©nam
  std::string Artist;      // ©ART, or aART (album artist) when ©ART is empty
  std::string Album;       // ©alb
  std::string Year;        // the first four digits of ©day (writers store a full date)
  std::string Genre;       // ©gen, or the name of the gnre genre number when ©gen is empty
  std::string Comment;     // ©cmt
  std::int32_t Track = 0;  // trkn's track number; 0 when none

  // The album values: aART, cpil, and disk's disc number and count of discs
  // (0 when none).
  std::string AlbumArtist;
  bool Compilation = false;
  std::int32_t Disc = 0;
  std::int32_t DiscTotal = 0;

  void Reset();
  // True when the top level of the file holds a moov atom; false otherwise (a
  // file that cannot be opened too), with every field empty. Never throws.
  bool Read(const std::string& path);

  // Seconds: Duration / SampleRateHz; 0 without a valid sound track.
  double PlayingTime() const;
  // kbit/s rounded half to even: the esds average bit rate, else its maximum
  // bit rate, else MediaDataBytes * 8 / PlayingTime; 0 when none is known.
  std::int32_t AverageBitrate() const;
};

class ReadOnlyFile;

// A run of bytes of the file.
struct MP4ByteRun {
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

// Where the samples of the first sound track lie, in the order they play: one
// run per chunk of its sample table (stco or co64 for where each chunk begins,
// stsc for how many samples it holds, stsz for their sizes). A fragmented
// file, whose table lists no sample, gives the contents of its top-level mdat
// atoms instead. Nothing when the file has no moov atom, no sound track, or a
// table that contradicts itself; runs are not checked against the file's size.
std::optional<std::vector<MP4ByteRun>> MP4SoundSampleRuns(const ReadOnlyFile& file);

}  // namespace kestrune
