// The audio of an ASF (WMA) file: the payload bytes of the audio stream's
// media objects in the Data Object's packets. A remuxer writes new packets
// (their sizes, send times and padding), and may cut the media objects into
// payloads at other places, so only the payload bytes themselves are taken,
// in order; a tagger rewrites the Header Object alone.

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "formats/AudioWalk.h"
#include "formats/WMAfile.h"
#include "platform/bytes.h"

namespace kestrune {
namespace {

// 75B22636-668E-11CF-A6D9-00AA0062CE6C
constexpr AsfGuid kDataObject = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// F8699E40-5B4D-11CF-A8FD-00805F5C442B: the stream type of an audio stream
constexpr AsfGuid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                 0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

constexpr std::int64_t kObjectHeaderSize = 24;    // GUID and 64-bit size
constexpr std::int64_t kHeaderObjectFields = 30;  // and the child count, two reserved bytes
constexpr std::int64_t kDataObjectFields = 50;    // and the file ID, packet count, reserved
constexpr std::int64_t kMaxHeaderObjects = 1024;
// A packet is read whole to find its payloads; writers keep them to a few
// kilobytes, and a size beyond this is damage.
constexpr std::int64_t kMaxPacketSize = 64 * 1024;

AsfGuid GuidAt(std::span<const std::uint8_t> bytes) {
  AsfGuid g{};
  if (bytes.size() >= g.size()) std::copy(bytes.begin(), bytes.begin() + g.size(), g.begin());
  return g;
}

struct Layout {
  std::int64_t packet_size = 0;
  std::optional<std::uint8_t> audio_stream;  // nothing: no stream properties name one
  std::int64_t packets_begin = 0;
  std::int64_t packets_end = 0;
};

// The packet size (File Properties: minimum and maximum, which must agree),
// the first audio stream's number (Stream Properties), and where the Data
// Object's packets lie.
std::optional<Layout> ReadLayout(BlockReader& in) {
  ByteReader header(in.exact(0, kHeaderObjectFields));
  if (GuidAt(header.bytes(16)) != AsfHeaderObject) return std::nullopt;
  const std::uint64_t header_size = header.u64le();
  const std::uint32_t count = header.u32le();
  if (!header.ok() || header_size > static_cast<std::uint64_t>(in.size())) return std::nullopt;

  Layout layout;
  std::int64_t pos = kHeaderObjectFields;
  const auto end = static_cast<std::int64_t>(header_size);
  for (std::uint32_t i = 0; i < count && i < kMaxHeaderObjects && end - pos >= kObjectHeaderSize;
       ++i) {
    ByteReader object(in.exact(pos, kObjectHeaderSize));
    const AsfGuid guid = GuidAt(object.bytes(16));
    const std::uint64_t size = object.u64le();
    if (!object.ok() || size < kObjectHeaderSize || size > static_cast<std::uint64_t>(end - pos)) {
      break;
    }
    if (guid == AsfFilePropertiesObject) {
      // file ID, file size, creation date, packet count, play and send
      // durations, preroll, flags; then the minimum and maximum packet sizes
      ByteReader fields(in.exact(pos + kObjectHeaderSize + 68, 8));
      const std::uint32_t minimum = fields.u32le();
      const std::uint32_t maximum = fields.u32le();
      if (fields.ok() && minimum == maximum) layout.packet_size = minimum;
    } else if (guid == AsfStreamPropertiesObject && !layout.audio_stream) {
      // stream type, error correction type, time offset, two lengths, flags
      ByteReader fields(in.exact(pos + kObjectHeaderSize, 16 + 16 + 8 + 4 + 4 + 2));
      const AsfGuid type = GuidAt(fields.bytes(16));
      fields.skip(16 + 8 + 4 + 4);
      const std::uint16_t flags = fields.u16le();
      if (fields.ok() && type == kAudioMedia) layout.audio_stream = flags & 0x7F;
    }
    pos += static_cast<std::int64_t>(size);
  }
  if (layout.packet_size <= 0 || layout.packet_size > kMaxPacketSize ||
      layout.packet_size > static_cast<std::int64_t>(in.block_size())) {
    return std::nullopt;
  }

  ByteReader data(in.exact(end, kDataObjectFields));
  if (GuidAt(data.bytes(16)) != kDataObject) return std::nullopt;
  const std::uint64_t data_size = data.u64le();
  if (!data.ok()) return std::nullopt;
  layout.packets_begin = end + kDataObjectFields;
  // A file still being written says 0; a size past the end is cut at the end.
  const std::int64_t available = in.size() - end;
  layout.packets_end = end + (data_size == 0 || data_size > static_cast<std::uint64_t>(available)
                                  ? available
                                  : static_cast<std::int64_t>(data_size));
  return layout;
}

// A field whose width a two-bit length type gives: none, a byte, a word or a
// double word.
std::uint32_t Sized(ByteReader& in, unsigned type) {
  switch (type & 3) {
    case 1:
      return in.u8();
    case 2:
      return in.u16le();
    case 3:
      return in.u32le();
    default:
      return 0;
  }
}

// A payload's data within its packet. No initial values: an array of them is
// made for every packet and filled as far as the packet's payloads go.
struct Payload {
  std::int64_t at;
  std::int64_t size;
  bool compressed;  // sub-payloads, each a length byte and its bytes
};
// Six bits count the payloads of a packet.
using Payloads = std::array<Payload, 64>;

// The audio stream's payloads in one packet, from the packet's headers alone;
// false when they do not fit the packet.
bool ReadPayloads(std::span<const std::uint8_t> packet, const Layout& layout, Payloads& out,
                  std::size_t& count) {
  ByteReader p(packet);
  std::uint8_t flags = p.u8();
  if (flags & 0x80) {
    // Error correction data: its length in the low four bits.
    p.skip(flags & 0x0F);
    flags = p.u8();
  }
  const std::uint8_t property = p.u8();
  const std::uint32_t packet_length = Sized(p, flags >> 5);
  Sized(p, flags >> 1);  // sequence
  const std::uint32_t padding = Sized(p, flags >> 3);
  p.skip(4 + 2);  // send time, duration
  // The payloads end before the padding; a packet shorter than the packet
  // size is padded up to it as well.
  std::int64_t end = layout.packet_size - padding;
  if (packet_length > 0 && packet_length < layout.packet_size) {
    end -= layout.packet_size - packet_length;
  }
  const bool multiple = flags & 0x01;
  unsigned payloads = 1;
  unsigned length_type = 0;
  if (multiple) {
    const std::uint8_t payload_flags = p.u8();
    payloads = payload_flags & 0x3F;
    length_type = payload_flags >> 6;
  }
  count = 0;
  for (unsigned k = 0; k < payloads; ++k) {
    const std::uint8_t stream = p.u8() & 0x7F;
    Sized(p, property >> 4);  // media object number
    Sized(p, property >> 2);  // offset into the media object, or a presentation time
    const std::uint32_t replicated = Sized(p, property);
    const bool compressed = replicated == 1;
    p.skip(compressed ? 1 : replicated);  // presentation time delta, or the replicated data
    const std::uint32_t length = multiple ? Sized(p, length_type) : 0;
    if (!p.ok()) return false;
    const auto data = static_cast<std::int64_t>(p.position());
    const std::int64_t data_end = multiple ? data + length : end;
    if (data_end > end || data_end < data) return false;
    if (!layout.audio_stream || stream == *layout.audio_stream) {
      out[count++] = {data, data_end - data, compressed};
    }
    if (multiple && !p.seek(static_cast<std::size_t>(data_end))) return false;
  }
  return true;
}

bool WalkPacket(BlockReader& in, std::int64_t packet, const Layout& layout, AudioSink& sink,
                std::int64_t& taken) {
  Payloads payloads;
  std::size_t count = 0;
  // The view is not used once the sink has read: that may load another block.
  const auto view = in.exact(packet, static_cast<std::size_t>(layout.packet_size));
  if (view.empty() || !ReadPayloads(view, layout, payloads, count)) return false;
  const auto take = [&](std::int64_t at, std::int64_t n) {
    if (n > 0 && !sink.take(in, packet + at, n)) return false;
    taken += n;
    return true;
  };
  for (std::size_t k = 0; k < count; ++k) {
    const Payload& payload = payloads[k];
    if (!payload.compressed) {
      if (!take(payload.at, payload.size)) return false;
      continue;
    }
    const std::int64_t end = payload.at + payload.size;
    for (std::int64_t sub = payload.at; sub < end;) {
      const auto n = in.exact(packet + sub, 1);
      if (n.empty() || n[0] > end - sub - 1 || !take(sub + 1, n[0])) return false;
      sub += 1 + n[0];
    }
  }
  return true;
}

}  // namespace

bool walk_asf_audio(BlockReader& in, AudioSink& sink) {
  const auto layout = ReadLayout(in);
  if (!layout) return false;
  std::int64_t taken = 0;
  for (std::int64_t packet = layout->packets_begin;
       layout->packets_end - packet >= layout->packet_size; packet += layout->packet_size) {
    if (!WalkPacket(in, packet, *layout, sink, taken)) return false;
  }
  return taken > 0;
}

}  // namespace kestrune
