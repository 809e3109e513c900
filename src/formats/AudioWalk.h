#pragma once
// Where each container keeps its audio, apart from its tags and headers. A
// walk hands the audio bytes to a sink as runs of the file, in the order they
// play; the sink hashes them or only counts them (AudioHash.h). The walks of
// formats whose audio lies in one place or in tables (MP3, FLAC, WAV, MP4)
// read no audio to find it; Ogg and ASF walk their page and packet headers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kestrune {

class ReadOnlyFile;

// Reads a file in blocks of a fixed size and hands out views into the block.
// A view that does not lie in the block loads the block anew from its offset,
// so a walk that moves forward reads every byte once.
class BlockReader {
 public:
  BlockReader(const ReadOnlyFile& file, std::size_t block_size);
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  const ReadOnlyFile& file() const { return file_; }
  std::int64_t size() const { return size_; }
  std::size_t block_size() const { return block_size_; }
  // Up to n bytes at offset (at most block_size); fewer only at the end of the
  // file or when the file fails.
  std::span<const std::uint8_t> at(std::int64_t offset, std::size_t n);
  // Up to n bytes at offset, only as far as the block goes when offset lies
  // in it: a caller that takes bytes in pieces asks again for the rest,
  // and nothing is read twice.
  std::span<const std::uint8_t> some(std::int64_t offset, std::size_t n);
  // Exactly n bytes at offset; empty when they are not all there.
  std::span<const std::uint8_t> exact(std::int64_t offset, std::size_t n) {
    const auto view = at(offset, n);
    return view.size() == n ? view : std::span<const std::uint8_t>{};
  }

 private:
  void load(std::int64_t offset);

  const ReadOnlyFile& file_;
  std::int64_t size_;
  std::size_t block_size_;
  std::unique_ptr<std::uint8_t[]> block_;
  std::int64_t start_ = 0;
  std::size_t length_ = 0;
};

// What a walk hands its runs to.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // The n bytes at offset belong to the audio, after every run given before.
  // False when they cannot be read; the walk then fails.
  virtual bool take(BlockReader& in, std::int64_t offset, std::int64_t n) = 0;
};

// Each walk gives false when the file holds no audio it can place; what the
// sink took before then does not count.

// MPEG audio (MP3): the frames between the tags. An ID3v2 tag (or several) in
// front and APE, Lyrics3, ID3v1 and appended ID3v2 tags at the end are left
// out, and so is a first frame that holds a Xing, Info or VBRI header, which
// taggers and remuxers write anew. The audio starts at the first frame.
bool walk_mpeg_audio(BlockReader& in, AudioSink& sink);

// FLAC: the frames after the metadata blocks (and after an ID3v2 tag some
// taggers put in front), up to the tags some taggers append.
bool walk_flac_audio(BlockReader& in, AudioSink& sink);

// WAV: the "data" chunk's bytes, as far as the file holds them.
bool walk_wave_audio(BlockReader& in, AudioSink& sink);

// MP4: the samples of the first sound track, chunk by chunk in the order the
// sample table gives.
bool walk_mp4_audio(BlockReader& in, AudioSink& sink);

// Ogg (Vorbis, Opus, FLAC): the bytes of the first stream's packets after its
// header packets, without the page headers.
bool walk_ogg_audio(BlockReader& in, AudioSink& sink);

// ASF (WMA): the payload bytes of the first audio stream's media objects in
// the Data Object's packets, without packet headers, payload headers,
// replicated data and padding.
bool walk_asf_audio(BlockReader& in, AudioSink& sink);

// Bytes at the end of [begin, end) that are tags, not audio: an ID3v1 tag
// last, and before it APE tags, Lyrics3 v2.00 blocks and ID3v2 tags with a
// footer, in any order and number. Gives where the audio ends.
std::int64_t EndBeforeTrailingTags(BlockReader& in, std::int64_t begin, std::int64_t end);

}  // namespace kestrune
