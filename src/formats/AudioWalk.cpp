// The walks of the containers whose audio lies in one run (MP3, FLAC, WAV) or
// in runs the sample table lists (MP4), and the tags that end a file.

#include "formats/AudioWalk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "formats/ID3v2.h"
#include "formats/MP4file.h"
#include "formats/MPEGaudio.h"
#include "platform/bytes.h"
#include "platform/file.h"

namespace kestrune {
namespace {

constexpr std::int64_t kID3v1Size = 128;
constexpr std::int64_t kApeFooterSize = 32;
constexpr std::uint32_t kApeHasHeader = 0x80000000u;
constexpr std::uint32_t kApeVersion1 = 1000;
constexpr std::int64_t kLyrics3TrailerSize = 15;  // six size digits and "LYRICS200"
constexpr std::string_view kLyrics3Begin = "LYRICSBEGIN";
constexpr std::int64_t kID3v2HeaderSize = 10;  // also the size of a footer
// Tags a file can end with, one after the other; more than this is no music file.
constexpr int kMaxTrailingTags = 16;
// Stacked ID3v2 tags at the start; writers that add a tag instead of
// replacing one leave two or three.
constexpr int kMaxLeadingTags = 16;
// A WAV file holds a handful of chunks.
constexpr int kMaxChunks = 4096;
// A chain of FLAC metadata blocks that never sets the last-block flag ends here.
constexpr int kMaxFlacBlocks = 1024;

bool has_text(std::span<const std::uint8_t> bytes, std::string_view text) {
  return bytes.size() >= text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

std::int64_t syncsafe(std::span<const std::uint8_t> b) {
  return std::int64_t{b[0]} << 21 | std::int64_t{b[1]} << 14 | std::int64_t{b[2]} << 7 |
         std::int64_t{b[3]};
}

// The size of the Lyrics3 v2.00 block that ends at end (its trailer
// included); 0 when there is none.
std::int64_t Lyrics3Size(BlockReader& in, std::int64_t begin, std::int64_t end) {
  if (end - begin < kLyrics3TrailerSize) return 0;
  const auto trailer = in.exact(end - kLyrics3TrailerSize, kLyrics3TrailerSize);
  if (trailer.empty() || std::memcmp(trailer.data() + 6, "LYRICS200", 9) != 0) return 0;
  std::int64_t size = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    if (trailer[i] < '0' || trailer[i] > '9') return 0;
    size = size * 10 + (trailer[i] - '0');
  }
  const std::int64_t start = end - kLyrics3TrailerSize - size;
  if (size < static_cast<std::int64_t>(kLyrics3Begin.size()) || start < begin) return 0;
  return has_text(in.exact(start, kLyrics3Begin.size()), kLyrics3Begin) ? size + kLyrics3TrailerSize
                                                                        : 0;
}

// The size of the APE tag whose footer ends at end (a header included when
// a version 2 footer announces one); 0 when there is none or it does not fit.
std::int64_t ApeSize(BlockReader& in, std::int64_t begin, std::int64_t end) {
  if (end - begin < kApeFooterSize) return 0;
  const auto footer = in.exact(end - kApeFooterSize, kApeFooterSize);
  ByteReader r(footer);
  if (footer.empty() || r.chars(8) != "APETAGEX") return 0;
  const std::uint32_t version = r.u32le();
  const std::uint32_t size = r.u32le();  // items and footer
  r.skip(4);                             // item count
  const std::uint32_t flags = r.u32le();
  const std::int64_t total =
      std::int64_t{size} + (version > kApeVersion1 && (flags & kApeHasHeader) ? kApeFooterSize : 0);
  return size >= kApeFooterSize && total <= end - begin ? total : 0;
}

// The size of an ID3v2 tag that ends at end with a footer ("3DI"); 0 when
// there is none.
std::int64_t AppendedID3v2Size(BlockReader& in, std::int64_t begin, std::int64_t end) {
  if (end - begin < 2 * kID3v2HeaderSize) return 0;
  const auto footer = in.exact(end - kID3v2HeaderSize, kID3v2HeaderSize);
  if (!has_text(footer, "3DI") || ((footer[6] | footer[7] | footer[8] | footer[9]) & 0x80)) {
    return 0;
  }
  const std::int64_t total = syncsafe(footer.subspan(6)) + 2 * kID3v2HeaderSize;
  if (total > end - begin) return 0;
  return has_text(in.exact(end - total, 3), "ID3") ? total : 0;
}

// Where the audio begins after the ID3v2 tags at the start of the file.
std::int64_t AfterLeadingID3v2(BlockReader& in) {
  std::int64_t pos = 0;
  for (int i = 0; i < kMaxLeadingTags; ++i) {
    const auto header = in.exact(pos, kID3v2HeaderSize);
    if (!has_text(header, "ID3")) break;
    // The size bytes are taken whole, as the tag reader takes them.
    const std::int64_t size = syncsafe(header.subspan(6)) + kID3v2HeaderSize +
                              ((header[5] & 0x10) ? kID3v2HeaderSize : 0);
    if (size > in.size() - pos) break;
    pos += size;
  }
  return pos;
}

// Whether the frame at the start of the block holds a Xing, Info or VBRI
// header: a frame of counts and a seek table that writers make anew.
bool IsHeaderFrame(const ScanBlock& block, std::size_t at, const MPEGFrame& frame) {
  const std::size_t xing = at + VBRHeaderOffset(frame);
  const std::size_t vbri = at + VBRIHeaderOffset;
  const auto text_at = [&](std::size_t pos, const char* text) {
    return pos + 4 <= block.size() && std::memcmp(block.data() + pos, text, 4) == 0;
  };
  return text_at(xing, "Xing") || text_at(xing, "Info") || text_at(vbri, "VBRI");
}

}  // namespace

std::int64_t EndBeforeTrailingTags(BlockReader& in, std::int64_t begin, std::int64_t end) {
  // An ID3v1 tag comes last. Looked for only there: "TAG" is also found
  // inside other tags ("APETAGEX").
  if (end - begin >= kID3v1Size && has_text(in.exact(end - kID3v1Size, 3), "TAG")) {
    end -= kID3v1Size;
  }
  for (int i = 0; i < kMaxTrailingTags && end > begin; ++i) {
    if (const std::int64_t ape = ApeSize(in, begin, end); ape > 0) {
      end -= ape;
    } else if (const std::int64_t lyrics = Lyrics3Size(in, begin, end); lyrics > 0) {
      end -= lyrics;
    } else if (const std::int64_t id3v2 = AppendedID3v2Size(in, begin, end); id3v2 > 0) {
      end -= id3v2;
    } else {
      break;
    }
  }
  return end;
}

bool walk_mpeg_audio(BlockReader& in, AudioSink& sink) {
  const std::int64_t begin = AfterLeadingID3v2(in);
  const std::int64_t end = EndBeforeTrailingTags(in, begin, in.size());
  if (end <= begin) return false;
  // The first frame is looked for as the analyser looks for it: a header
  // followed one frame length later by another, near the start.
  ScanBlock block{};
  const auto head = in.at(begin, block.size());
  std::copy(head.begin(), head.end(), block.begin());
  VBRData vbr;
  const MPEGFrame frame = FindFirstFrame(block, vbr);
  if (!frame.Found) return false;
  const auto at = static_cast<std::size_t>(frame.Position);
  std::int64_t start = begin + frame.Position;
  if (IsHeaderFrame(block, at, frame)) start += frame.Size;
  if (start >= end) return false;
  return sink.take(in, start, end - start);
}

bool walk_flac_audio(BlockReader& in, AudioSink& sink) {
  std::int64_t pos = syncsafe_leading_id3v2_size(in.file());
  if (!has_text(in.exact(pos, 4), "fLaC")) return false;
  pos += 4;
  for (int i = 0;; ++i) {
    const auto header = in.exact(pos, 4);
    if (header.empty() || i == kMaxFlacBlocks) return false;  // the metadata is cut short
    const std::int64_t length = ByteReader::at(header, 1).u24be();
    pos += 4 + length;
    if (pos > in.size()) return false;
    if (header[0] & 0x80) break;  // the last metadata block
  }
  const std::int64_t end = EndBeforeTrailingTags(in, pos, in.size());
  if (end <= pos) return false;
  return sink.take(in, pos, end - pos);
}

bool walk_wave_audio(BlockReader& in, AudioSink& sink) {
  const auto head = in.exact(0, 12);
  if (!has_text(head, "RIFF") || !has_text(head.subspan(8), "WAVE")) return false;
  std::int64_t pos = 12;
  for (int i = 0; i < kMaxChunks && in.size() - pos >= 8; ++i) {
    ByteReader chunk(in.exact(pos, 8));
    const std::string_view id = chunk.chars(4);
    const std::int64_t length = chunk.u32le();
    const std::int64_t body = pos + 8;
    const std::int64_t available = in.size() - body;
    if (id == "data") {
      // A writer to a pipe leaves 0 or 0xFFFFFFFF: the data then runs to the end.
      const std::int64_t n = length == 0 || length > available ? available : length;
      return n > 0 && sink.take(in, body, n);
    }
    if (length > available) return false;
    pos = body + length + (length & 1);
  }
  return false;
}

bool walk_mp4_audio(BlockReader& in, AudioSink& sink) {
  const auto runs = MP4SoundSampleRuns(in.file());
  if (!runs || runs->empty()) return false;
  for (const MP4ByteRun& run : *runs) {
    if (!sink.take(in, run.offset, run.size)) return false;
  }
  return true;
}

}  // namespace kestrune
