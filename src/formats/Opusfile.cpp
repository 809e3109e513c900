/*
 * Reads the identification packet, then the comment packet, then looks for the stream's last page.
 * Read fills no field until the first packet has passed its checks, so a false return leaves the
 * defaults set by Reset. Comments gather in a local tag, which TakeComments turns into the
 * inherited fields. PlayingTime and AverageBitrate work only on stored values and give 0 before a
 * successful Read.
 */
#include "formats/Opusfile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "formats/ID3v2.h"
#include "formats/OggPages.h"
#include "formats/VorbisComment.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "platform/numbers.h"

namespace kestrune {
namespace {

constexpr std::int32_t kOutputRate = 48000;
// "OpusHead", version, channels, pre-skip, input rate, output gain, mapping family.
constexpr std::size_t kOpusHeadSize = 19;
constexpr std::size_t kMagicSize = 8;

}  // namespace

void TOpusfile::Reset() { *this = TOpusfile{}; }

bool TOpusfile::Read(const std::string& path) {
  Reset();
  ReadOnlyFile file;
  if (!file.open(path)) return false;
  const std::int64_t id3v2_size = syncsafe_leading_id3v2_size(file);
  OggPacketReader packets(file, id3v2_size);
  if (!packets.next_packet()) return false;

  std::array<std::uint8_t, kOpusHeadSize> head{};
  if (packets.read(head.data(), head.size()) != head.size()) return false;
  ByteReader in(head);
  // Versions 0 to 15 share this layout; a higher major version is another format.
  if (in.chars(kMagicSize) != "OpusHead") return false;
  const std::uint8_t version = in.u8();
  const std::uint8_t channels = in.u8();
  // The high four bits are the major version: 0x0F passes, 0x10 is refused.
  if ((version >> 4) != 0 || channels == 0) return false;

  FileSizeBytes = file.size();
  ID3v2Size = id3v2_size;
  Channels = channels;
  SampleRateHz = kOutputRate;
  PreSkip = in.u16le();
  InputSampleRateHz = in.u32le();

  vorbiscomment::VorbisTag tag(vorbiscomment::Repeats::LaterWins);
  std::array<char, kMagicSize> magic{};
  // A missing or damaged comment packet does not fail the read: AudioOffset and AudioBytes stay 0,
  // and AverageBitrate then gives 0.
  if (packets.next_packet() && packets.read(magic.data(), magic.size()) == magic.size() &&
      std::memcmp(magic.data(), "OpusTags", kMagicSize) == 0) {
    // The comment walk can stop before the packet ends, so the skip after it must run before
    // page_end() is taken.
    vorbiscomment::ReadComments(packets, tag);
    // The audio begins on the page after the one on which OpusTags ends.
    packets.skip(std::numeric_limits<std::uint64_t>::max());
    if (!packets.packet_cut()) {
      AudioOffset = packets.page_end();
      AudioBytes = FileSizeBytes - AudioOffset;
    }
  }

  const auto last =
      last_ogg_page(file, packets.serial(), AudioOffset > 0 ? AudioOffset : id3v2_size);
  if (last && last->granule > 0) Granule = last->granule;

  TakeComments(tag);
  Track = std::max(vorbiscomment::TrackFromText(TrackText), 0);
  return true;
}

double TOpusfile::PlayingTime() const {
  // Also covers a Granule of 0 and keeps the time from going negative. Granule 48312 with PreSkip
  // 312 gives 48000 samples, 1 second.
  if (Granule <= PreSkip) return 0.0;
  return static_cast<double>(Granule - PreSkip) / kOutputRate;
}

std::int32_t TOpusfile::AverageBitrate() const {
  const double seconds = PlayingTime();
  if (seconds <= 0 || AudioBytes <= 0) return 0;
  // 16000 bytes over 1 second are 128000 bits per second, giving 128.
  return rounded_kbits(static_cast<double>(AudioBytes) * 8.0 / seconds);
}

}  // namespace kestrune
