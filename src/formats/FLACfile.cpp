#include "formats/FLACfile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "formats/ID3v2.h"
#include "formats/OggPages.h"
#include "formats/VorbisComment.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace kestrune {
namespace {

constexpr std::int64_t kID3v1Size = 128;
constexpr std::int64_t kBlockHeaderSize = 4;  // last-block flag and type, 24-bit length
constexpr std::size_t kStreamInfoSize = 34;
// A chain of empty blocks that never sets the last-block flag ends here; real
// files have fewer than a dozen blocks.
constexpr int kMaxBlocks = 1024;
// The first packet of FLAC in Ogg: 0x7F "FLAC", the mapping's major and minor
// version, the count of header packets after this one (16 bits, big-endian),
// "fLaC", and the STREAMINFO block with its header.
constexpr std::size_t kOggFirstPacketSize = 13 + kBlockHeaderSize + 34;

enum BlockType : std::uint8_t {
  kStreamInfo = 0,
  kVorbisComment = 4,
  kInvalidBlock = 127,
};

struct StreamInfo {
  std::int32_t sample_rate = 0;
  std::uint8_t channels = 0;
  std::uint8_t bits_per_sample = 0;
  std::int64_t samples = 0;
};

// STREAMINFO: block sizes and frame sizes (10 bytes), then 64 bits holding the
// sample rate (20), channels - 1 (3), bits per sample - 1 (5) and the total
// samples (36); the MD5 signature after them is not needed.
bool ParseStreamInfo(std::span<const std::uint8_t> block, StreamInfo& info) {
  ByteReader in(block);
  in.skip(10);
  const std::uint64_t packed = std::uint64_t{in.u32be()} << 32 | in.u32be();
  if (!in.ok()) return false;
  info.sample_rate = static_cast<std::int32_t>(packed >> 44);
  info.channels = static_cast<std::uint8_t>(((packed >> 41) & 0x7) + 1);
  info.bits_per_sample = static_cast<std::uint8_t>(((packed >> 36) & 0x1F) + 1);
  info.samples = static_cast<std::int64_t>(packed & 0xFFFFFFFFFull);
  return info.sample_rate > 0;
}

bool ReadStreamInfo(const ReadOnlyFile& file, std::int64_t at, StreamInfo& info) {
  std::array<std::uint8_t, kStreamInfoSize> block{};
  return file.read_exact(at, block.data(), block.size()) && ParseStreamInfo(block, info);
}

// The bytes of a metadata block, read piece by piece from the file.
class BlockBytes {
 public:
  BlockBytes(const ReadOnlyFile& file, std::int64_t at, std::int64_t end)
      : file_(file), at_(at), end_(end) {}

  std::size_t read(void* out, std::size_t n) {
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(n, left()));
    if (take == 0 || !file_.read_exact(at_, out, take)) return 0;
    at_ += static_cast<std::int64_t>(take);
    return take;
  }
  std::uint64_t skip(std::uint64_t n) {
    const auto step = std::min<std::uint64_t>(n, left());
    at_ += static_cast<std::int64_t>(step);
    return step;
  }

 private:
  std::uint64_t left() const { return static_cast<std::uint64_t>(end_ - at_); }

  const ReadOnlyFile& file_;
  std::int64_t at_;
  std::int64_t end_;
};

// A comment string that reaches past the block ends the walk unread.
constexpr vorbiscomment::ListRules kCommentBlock = {vorbiscomment::CutString::Dropped, false};

bool HasID3v1(const ReadOnlyFile& file, std::int64_t audio_start) {
  if (file.size() - audio_start < kID3v1Size) return false;
  // Three bytes straight from the file: nothing else of the end is needed,
  // and the shared block of the file's end would cost more than the rest.
  std::array<char, 3> magic{};
  return file.read_at_uncached(file.size() - kID3v1Size, magic.data(), magic.size()) ==
             magic.size() &&
         std::memcmp(magic.data(), "TAG", 3) == 0;
}

void TakeStreamInfo(const StreamInfo& info, TFLACfile& r) {
  r.Valid = true;
  r.SampleRateHz = info.sample_rate;
  r.Channels = info.channels;
  r.BitsPerSample = info.bits_per_sample;
  r.Samples = info.samples;
}

// The comment fields as the reader offers them.
void TakeFields(const vorbiscomment::VorbisTag& tag, TFLACfile& r) {
  r.TakeComments(tag);
  r.Track = std::max(vorbiscomment::TrackFromText(r.TrackText), 0);
}

}  // namespace

void TFLACfile::Reset() { *this = TFLACfile{}; }

bool TFLACfile::Read(const std::string& path, vorbiscomment::Repeats repeats) {
  Reset();
  ReadOnlyFile file;
  if (!file.open(path)) return false;
  const std::int64_t size = file.size();
  const std::int64_t id3v2_size = syncsafe_leading_id3v2_size(file);
  std::array<char, 4> marker{};
  if (!file.read_exact(id3v2_size, marker.data(), marker.size())) return false;
  if (id3v2_size == 0 && std::memcmp(marker.data(), "OggS", 4) == 0) return ReadOgg(file, repeats);
  if (std::memcmp(marker.data(), "fLaC", 4) != 0) return false;
  FileSizeBytes = size;
  ID3v2Size = id3v2_size;

  StreamInfo info;
  bool have_info = false;
  bool have_comments = false;
  bool complete = false;  // the block with the last-block flag was reached whole
  vorbiscomment::VorbisTag tag(repeats);
  std::int64_t pos = id3v2_size + 4;
  for (int i = 0; i < kMaxBlocks; ++i) {
    std::array<std::uint8_t, kBlockHeaderSize> h{};
    if (size - pos < kBlockHeaderSize || !file.read_exact(pos, h.data(), h.size())) break;
    const bool last = (h[0] & 0x80) != 0;
    const auto type = static_cast<std::uint8_t>(h[0] & 0x7F);
    const std::int64_t length = ByteReader::at(h, 1).u24be();
    const std::int64_t body = pos + kBlockHeaderSize;
    // A block cut off by the end of the file, or of the reserved type, ends
    // the walk: whatever follows cannot be trusted.
    if (type == kInvalidBlock || length > size - body) break;
    if (type == kStreamInfo && !have_info && length >= static_cast<std::int64_t>(kStreamInfoSize)) {
      have_info = ReadStreamInfo(file, body, info);
    } else if (type == kVorbisComment && !have_comments) {
      have_comments = true;  // only the first comment block counts
      BlockBytes bytes(file, body, body + length);
      vorbiscomment::ReadComments(bytes, tag, kCommentBlock);
    }
    pos = body + length;
    if (last) {
      complete = true;
      break;
    }
  }

  if (have_info) {
    TakeStreamInfo(info, *this);
    if (complete) AudioBytes = size - pos - (HasID3v1(file, pos) ? kID3v1Size : 0);
  }

  TakeFields(tag, *this);
  return true;
}

bool TFLACfile::ReadOgg(const ReadOnlyFile& file, vorbiscomment::Repeats repeats) {
  OggPacketReader packets(file, 0);
  std::array<std::uint8_t, kOggFirstPacketSize> first{};
  if (!packets.next_packet() || packets.read(first.data(), first.size()) != first.size()) {
    return false;
  }
  ByteReader in(first);
  // 0x7F "FLAC" and the mapping's major version, 1
  const bool mapping = in.u8() == 0x7F && in.chars(4) == "FLAC" && in.u8() == 1;
  in.skip(1);  // minor version
  in.skip(2);  // header packets after this one; the last-block flag says the same
  if (!mapping || in.chars(4) != "fLaC") return false;
  const std::uint8_t info_header = in.u8();
  in.skip(3);  // STREAMINFO's length: the packet holds the 34 bytes read here
  StreamInfo info;
  const bool have_info =
      (info_header & 0x7F) == kStreamInfo && ParseStreamInfo(in.bytes(kStreamInfoSize), info);

  Ogg = true;
  FileSizeBytes = file.size();
  vorbiscomment::VorbisTag tag(repeats);
  bool have_comments = false;
  bool last = (info_header & 0x80) != 0;
  for (int i = 0; i < kMaxBlocks && !last; ++i) {
    std::array<std::uint8_t, kBlockHeaderSize> h{};
    if (!packets.next_packet() || packets.read(h.data(), h.size()) != h.size()) break;
    last = (h[0] & 0x80) != 0;
    if ((h[0] & 0x7F) == kVorbisComment && !have_comments) {
      have_comments = true;  // only the first comment block counts
      vorbiscomment::ReadComments(packets, tag);
    }
  }
  if (have_info) {
    TakeStreamInfo(info, *this);
    if (last) {
      // The audio begins on the page after the one on which the last header packet ends.
      packets.skip(std::numeric_limits<std::uint64_t>::max());
      if (!packets.packet_cut()) AudioBytes = FileSizeBytes - packets.page_end();
    }
    const auto last_page =
        last_ogg_page(file, packets.serial(), AudioBytes > 0 ? packets.page_end() : 0);
    if (last_page && last_page->granule > 0) Samples = last_page->granule;
  }
  TakeFields(tag, *this);
  return true;
}

double TFLACfile::PlayingTime() const {
  if (Samples <= 0 || SampleRateHz <= 0) return 0.0;
  return static_cast<double>(Samples) / SampleRateHz;
}

std::int32_t TFLACfile::AverageBitrate() const {
  const double seconds = PlayingTime();
  if (seconds <= 0 || AudioBytes <= 0) return 0;
  return rounded_kbits(static_cast<double>(AudioBytes) * 8.0 / seconds);
}

}  // namespace kestrune
