// The audio of an Ogg stream: the bytes of its packets after the header
// packets, taken segment by segment from the page bodies. Page headers are
// left out: a tagger that grows the comment packet renumbers every page
// after it, and a remuxer may cut the pages anew, but the packets stay.

#include <cstring>
#include <limits>

#include "formats/AudioWalk.h"
#include "formats/ID3v2.h"
#include "formats/OggPages.h"

namespace kestrune {
namespace {

constexpr std::uint8_t kFirstPage = 0x02;
constexpr std::uint8_t kLastPage = 0x04;
constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();

// How many header packets open the stream, told by its first packet: Vorbis
// has three (identification, comments, setup), Opus two (OpusHead, OpusTags).
// FLAC's count is found as the walk goes (kUnknown): its header packets are
// metadata blocks, and its first audio packet begins with a frame's sync
// byte, which no metadata block header can be. Nothing for other codecs.
std::optional<std::uint64_t> HeaderPackets(std::span<const std::uint8_t> first_packet) {
  const auto starts = [&](const char* magic, std::size_t n) {
    return first_packet.size() >= n && std::memcmp(first_packet.data(), magic, n) == 0;
  };
  if (starts("\x01vorbis", 7)) return 3;
  if (starts("OpusHead", 8)) return 2;
  if (starts("\x7F"
             "FLAC",
             5))
    return kUnknown;
  return std::nullopt;
}

constexpr std::uint8_t kFlacFrameSync = 0xFF;

}  // namespace

bool walk_ogg_audio(BlockReader& in, AudioSink& sink) {
  std::int64_t pos = syncsafe_leading_id3v2_size(in.file());
  const auto first = ogg_page_from_bytes(in.at(pos, OggPageMaxHeaderSize), pos);
  if (!first || (first->flags & kFirstPage) == 0) return false;
  const auto headers = HeaderPackets(in.at(first->body_offset(), 8));
  if (!headers) return false;
  std::uint64_t header_packets = *headers;
  const bool flac = header_packets == kUnknown;

  std::uint64_t packet = 0;  // the packet the next segment belongs to
  bool packet_start = true;  // the next segment begins that packet
  std::int64_t taken = 0;
  // Pages follow one another; one that is not where the last one ended, or
  // runs past the end of the file, ends the stream there.
  while (true) {
    const auto page = ogg_page_from_bytes(in.at(pos, OggPageMaxHeaderSize), pos);
    if (!page || page->end() > in.size()) break;
    if (page->serial == first->serial) {
      std::int64_t at = page->body_offset();
      std::int64_t run = at;  // where the audio bytes taken from this page begin
      for (std::size_t i = 0; i < page->segments; ++i) {
        const std::uint8_t length = page->lacing[i];
        if (flac && header_packets == kUnknown && packet_start && length > 0) {
          const auto byte = in.at(at, 1);
          if (!byte.empty() && byte[0] == kFlacFrameSync) header_packets = packet;
        }
        if (header_packets == kUnknown || packet < header_packets) {
          // Still a header packet: the audio on this page begins after it.
          run = at + length;
        }
        at += length;
        packet_start = length < 255;
        if (packet_start) ++packet;
      }
      if (at > run) {
        if (!sink.take(in, run, at - run)) return false;
        taken += at - run;
      }
      if (page->flags & kLastPage) break;
    }
    pos = page->end();
  }
  return taken > 0;
}

}  // namespace kestrune
