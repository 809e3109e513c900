#include "formats/OggVorbis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "formats/OggPages.h"
#include "formats/VorbisComment.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace kestrune {

namespace {

constexpr std::size_t kPageFixedSize = OggPageFixedSize;  // page header without lacing values
constexpr std::size_t kPageHeaderSize = OggPageMaxHeaderSize;
// Identification, comment and setup: the audio begins on the page after the
// one on which the third packet ends.
constexpr std::size_t kHeaderPackets = 3;
constexpr std::size_t kIdentificationSize = 30;
// The backward search for the last page: candidate page starts from 10 bytes
// before the end of the file back to 12060 bytes before it.
constexpr std::int64_t kTailNearest = 10;
constexpr std::int64_t kTailFarthest = 12060;

constexpr std::uint8_t kIdentificationMagic[7] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
constexpr std::uint8_t kCommentMagic[7] = {3, 'v', 'o', 'r', 'b', 'i', 's'};

// n bytes at offset; what lies beyond the end of the file reads as zeros.
std::vector<std::uint8_t> read_zero_filled(const ReadOnlyFile& file, std::int64_t offset,
                                           std::size_t n) {
  std::vector<std::uint8_t> out(n, 0);
  file.read_at(offset, out.data(), n);
  return out;
}

// The same into a buffer that is not zeroed first: only what the file does
// not fill is (the tail read is 12 KB, mostly filled).
std::unique_ptr<std::uint8_t[]> read_zero_filled_block(const ReadOnlyFile& file,
                                                       std::int64_t offset, std::size_t n) {
  auto out = std::make_unique_for_overwrite<std::uint8_t[]>(n);
  const std::size_t got = file.read_at(offset, out.get(), n);
  std::memset(out.get() + got, 0, n - got);
  return out;
}

bool starts_with(const std::uint8_t* data, const void* prefix, std::size_t n) {
  return std::memcmp(data, prefix, n) == 0;
}

// The value rounded (halves to even), keeping its low 16 bits.
std::uint16_t rounded_low_16_bits(double value) {
  if (!std::isfinite(value) || std::fabs(value) >= 9.0e18) return 0;
  return static_cast<std::uint16_t>(round_half_even(value));
}

// Size of an ID3v2 tag in front of the Ogg data: header, body and footer.
// The four size bytes are taken whole (a damaged tag with bit 7 set gives a
// larger size); a size beyond the end of the file means no tag.
std::int32_t LeadingID3v2Size(const ReadOnlyFile& file) {
  const auto h = read_zero_filled(file, 0, 10);
  if (!starts_with(h.data(), "ID3", 3)) return 0;
  std::int64_t size = h[6] * 2097152LL + h[7] * 16384LL + h[8] * 128LL + h[9] + 10;
  if (h[5] & 0x10) size += 10;  // a footer follows the tag
  if (size > file.size()) return 0;
  return static_cast<std::int32_t>(size);
}

// The bytes of the packet that begins a page, as one stream. A packet longer
// than what its page holds goes on at the start of the next page; the next
// page's header is skipped, so a big comment packet (cover art) is read whole.
// The stream ends with the packet or at the end of the file, whichever comes
// first. A start position that holds no page header is read as plain bytes up
// to the end of the file.
class PacketStream {
 public:
  PacketStream(const ReadOnlyFile& file, std::int64_t page) : file_(file) {
    if (const auto header = read_ogg_page(file_, page)) {
      take_part(*header);
    } else {
      const std::uint8_t segments = read_zero_filled(file_, page + 26, 1)[0];
      pos_ = std::min(page + static_cast<std::int64_t>(kPageFixedSize) + segments, file_.size());
      end_ = file_.size();
    }
  }

  // Up to n bytes into out; fewer only at the end of the stream.
  std::size_t read(void* into, std::size_t n) {
    auto* out = static_cast<std::uint8_t*>(into);
    std::size_t done = 0;
    while (done < n && !at_end()) {
      const auto take = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(n - done), end_ - pos_));
      const std::size_t got = file_.read_at(pos_, out + done, take);
      done += got;
      pos_ += static_cast<std::int64_t>(got);
      if (got < take) {  // the file ended early or failed: nothing more to read
        end_ = pos_;
        next_page_ = -1;
        break;
      }
    }
    return done;
  }

  // Passes over up to n bytes; how many it passed over.
  std::uint64_t skip(std::uint64_t n) {
    std::uint64_t done = 0;
    while (done < n && !at_end()) {
      const auto step = std::min<std::uint64_t>(n - done, static_cast<std::uint64_t>(end_ - pos_));
      pos_ += static_cast<std::int64_t>(step);
      done += step;
    }
    return done;
  }

  bool at_end() {
    while (pos_ == end_ && next_page_ >= 0) next_part();
    return pos_ == end_;
  }

 private:
  // The packet's part on the page: from the body start up to the first
  // lacing value below 255. When every lacing value is 255 the packet goes on
  // on the page that follows this one.
  void take_part(const OggPage& page) {
    std::int64_t part = 0;
    bool continues = true;
    for (std::size_t i = 0; i < page.segments && continues; ++i) {
      part += page.lacing[i];
      continues = page.lacing[i] == 255;
    }
    pos_ = std::min(page.body_offset(), file_.size());
    end_ = std::min(page.body_offset() + part, file_.size());
    next_page_ = continues && page.end() < file_.size() ? page.end() : -1;
  }

  void next_part() {
    const std::int64_t at = next_page_;
    next_page_ = -1;
    // A damaged page ends the packet here.
    if (const auto page = read_ogg_page(file_, at)) take_part(*page);
  }

  const ReadOnlyFile& file_;
  std::int64_t pos_ = 0;
  std::int64_t end_ = 0;
  std::int64_t next_page_ = -1;  // page on which the packet goes on; -1 when it ends at end_
};

// The comment list after the comment header's magic. A string cut off by
// the end of the packet is looked at through what there is of it; the count
// is signed, and ends the walk no sooner than the end of the packet does.
constexpr vorbiscomment::ListRules kCommentList = {vorbiscomment::CutString::Kept, true};

// Granule position of the page that starts nearest to the end of the file,
// among the candidates 10 to 12060 bytes before the end; 0 when none is found.
std::int64_t LastGranule(const ReadOnlyFile& file) {
  const std::int64_t size = file.size();
  const std::int64_t nearest = size - kTailNearest;
  const std::int64_t farthest = std::max<std::int64_t>(0, size - kTailFarthest);
  if (nearest < farthest) return 0;
  // The tail from the farthest candidate to the end, plus room for the
  // granule position of the nearest one (which may run past the end).
  const auto tail_size = static_cast<std::size_t>(size - farthest) + 4;
  const auto tail = read_zero_filled_block(file, farthest, tail_size);
  // Backwards from the nearest candidate; only an 'O' can start "OggS".
  std::size_t end = static_cast<std::size_t>(nearest - farthest) + 1;  // candidates below end
  while (end > 0) {
    const void* hit = ::memrchr(tail.get(), 'O', end);
    if (!hit) break;
    const auto* page = static_cast<const std::uint8_t*>(hit);
    if (starts_with(page, "OggS", 4)) {
      const auto granule = ByteReader::at({tail.get(), tail_size}, page - tail.get() + 6).u64le();
      return static_cast<std::int64_t>(granule);
    }
    end = static_cast<std::size_t>(page - tail.get());
  }
  return 0;
}

struct FileInfo {
  std::int64_t file_size = 0;
  std::int32_t id3v2_size = 0;
  std::uint8_t channels = 0;
  std::int32_t sample_rate = 0;
  std::int32_t nominal_bitrate = 0;  // bit/s
  std::int64_t samples = 0;
  std::int64_t audio_offset = 0;
  vorbiscomment::VorbisTag tag;
};

bool ReadFileInfo(const ReadOnlyFile& file, FileInfo& info) {
  info.file_size = file.size();
  info.id3v2_size = LeadingID3v2Size(file);

  const auto first_page = read_zero_filled(file, info.id3v2_size, kPageHeaderSize);
  if (!starts_with(first_page.data(), "OggS", 4)) return false;

  // The identification header is the first packet of the first page.
  const std::int64_t identification_at =
      info.id3v2_size + static_cast<std::int64_t>(kPageFixedSize) + first_page[26];
  const auto identification = read_zero_filled(file, identification_at, kIdentificationSize);
  if (!starts_with(identification.data(), kIdentificationMagic, 7)) return false;
  info.channels = identification[11];
  info.sample_rate = static_cast<std::int32_t>(ByteReader::at(identification, 12).u32le());
  info.nominal_bitrate = static_cast<std::int32_t>(ByteReader::at(identification, 20).u32le());

  // Encoders give the identification header a page of its own, so the second
  // page, which begins with the comment header, follows right after it.
  PacketStream comments(file, identification_at + static_cast<std::int64_t>(kIdentificationSize));
  std::uint8_t magic[7] = {};
  comments.read(magic, sizeof magic);
  if (starts_with(magic, kCommentMagic, sizeof magic)) {
    vorbiscomment::ReadComments(comments, info.tag, kCommentList);
  }

  info.samples = LastGranule(file);
  info.audio_offset = EndOfFirstPackets(file, info.id3v2_size, kHeaderPackets).value_or(0);
  return true;
}

}  // namespace

void TOggVorbis::Reset() { *this = TOggVorbis{}; }

bool TOggVorbis::Read(const std::string& path) {
  Reset();
  ReadOnlyFile file;
  if (!file.open(path)) throw std::runtime_error("cannot open " + path);
  FileInfo info;
  if (!ReadFileInfo(file, info)) return false;

  FileSizeBytes = info.file_size;
  Samples = info.samples;
  ID3v2Size = info.id3v2_size;
  AudioOffset = info.audio_offset;
  Channels = info.channels;
  SampleRateHz = info.sample_rate;
  NominalBitrate = rounded_low_16_bits(info.nominal_bitrate / 1000.0);

  TakeComments(info.tag);
  Track = static_cast<std::uint8_t>(vorbiscomment::TrackFromText(TrackText));
  return true;
}

double TOggVorbis::PlayingTime() const {
  if (Samples > 0) {
    return SampleRateHz > 0 ? static_cast<double>(Samples) / SampleRateHz : 0.0;
  }
  // No usable last page: the length after an ID3v2 tag over the nominal byte
  // rate. The nominal bitrate is the whole stream's, whatever the number of
  // channels, so a mono file takes as long as a stereo one of the same size
  // (and AverageBitrate gives the nominal rate back).
  if (NominalBitrate > 0 && Channels > 0) {
    return static_cast<double>(FileSizeBytes - ID3v2Size) / NominalBitrate / 125.0;
  }
  return 0.0;
}

std::uint16_t TOggVorbis::AverageBitrate() const {
  // Without a usable last granule position the playing time is itself an
  // estimate from the nominal bitrate; averaging over it would only give the
  // same figure back, blurred by the header and cover art bytes.
  if (Samples <= 0 || SampleRateHz <= 0) return NominalBitrate;
  // The audio pages only: the header packets (cover art included) are no sound.
  // When the end of the headers cannot be found, the whole file stands in.
  const std::int64_t start = AudioOffset > 0 ? AudioOffset : ID3v2Size;
  const double bytes = static_cast<double>(std::max<std::int64_t>(FileSizeBytes - start, 0));
  // Bytes per second divided by 125 gives kbit/s.
  return rounded_low_16_bits(bytes / PlayingTime() / 125.0);
}

}  // namespace kestrune
