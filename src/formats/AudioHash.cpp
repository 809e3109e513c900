#include "formats/AudioHash.h"

#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
// The library picks the widest vector unit of the processor it runs on
// (SSE2, AVX2, AVX-512) for these; the plain calls use SSE2 alone.
#include <xxh_x86dispatch.h>
#define KESTRUNE_XXH3_UPDATE XXH3_128bits_update_dispatch
#else
#define KESTRUNE_XXH3_UPDATE XXH3_128bits_update
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/AudioWalk.h"
#include "formats/ID3v2.h"
#include "formats/WMAfile.h"
#include "platform/file.h"

namespace kestrune {
namespace {

// Hashing reads the audio in blocks of this size: large enough that a read
// costs little beside the bytes it brings, small enough that the block is
// still in the processor's cache when the hash goes over it.
constexpr std::size_t kHashBlock = 128 * 1024;
// Counting reads headers only, but an ASF packet is read whole to find its
// payloads: a block holds the largest packet a walk accepts. Ogg pages are
// read in such blocks too: a read for each page header costs more than the
// bytes in between (a system call is dear beside copying 64 KB).
constexpr std::size_t kCountBlock = 64 * 1024;

enum class Container { Mpeg, Ogg, Flac, Mp4, Asf, Wave };

bool has_text(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  return bytes.size() >= at + text.size() &&
         std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// The container, told by the first bytes. What none of the others claims is
// taken for MPEG audio, whose walk then looks for frames.
Container Sniff(const ReadOnlyFile& file) {
  std::array<std::uint8_t, 16> head{};
  const auto got = file.read_at(0, head.data(), head.size());
  const std::span<const std::uint8_t> bytes(head.data(), got);
  if (has_text(bytes, 0, "RIFF") && has_text(bytes, 8, "WAVE")) return Container::Wave;
  if (got == head.size() &&
      std::equal(AsfHeaderObject.begin(), AsfHeaderObject.end(), head.begin())) {
    return Container::Asf;
  }
  // An MP4 file begins with an atom: a size, then its type.
  for (const std::string_view type : {"ftyp", "moov", "mdat", "free", "skip", "wide"}) {
    if (has_text(bytes, 4, type)) return Container::Mp4;
  }
  const std::int64_t id3v2 = syncsafe_leading_id3v2_size(file);
  std::array<std::uint8_t, 4> marker{};
  const std::span<const std::uint8_t> at_marker(marker.data(),
                                                file.read_at(id3v2, marker.data(), marker.size()));
  if (has_text(at_marker, 0, "fLaC")) return Container::Flac;
  if (has_text(at_marker, 0, "OggS")) return Container::Ogg;
  return Container::Mpeg;
}

// Hashing reads every audio byte; counting reads as little as it can.
enum class Reading { Hash, Count };

bool Walk(const std::string& path, Reading reading, AudioSink& sink) {
  ReadOnlyFile file;
  if (!file.open(path)) return false;
  const Container container = Sniff(file);
  const std::size_t block_size = reading == Reading::Hash ? kHashBlock : kCountBlock;
  BlockReader in(file, block_size);
  switch (container) {
    case Container::Mpeg:
      return walk_mpeg_audio(in, sink);
    case Container::Ogg:
      return walk_ogg_audio(in, sink);
    case Container::Flac:
      return walk_flac_audio(in, sink);
    case Container::Mp4:
      return walk_mp4_audio(in, sink);
    case Container::Asf:
      return walk_asf_audio(in, sink);
    case Container::Wave:
      return walk_wave_audio(in, sink);
  }
  return false;
}

class CountSink : public AudioSink {
 public:
  bool take(BlockReader& in, std::int64_t offset, std::int64_t n) override {
    // A run must lie in the file: a table that points past its end is damage.
    if (offset < 0 || n < 0 || n > in.size() - offset) return false;
    bytes += n;
    return true;
  }
  std::int64_t bytes = 0;
};

class HashSink : public AudioSink {
 public:
  HashSink() : state_(XXH3_createState(), &XXH3_freeState) {
    if (!state_ || XXH3_128bits_reset(state_.get()) != XXH_OK) state_.reset();
  }
  bool ok() const { return state_ != nullptr; }

  bool take(BlockReader& in, std::int64_t offset, std::int64_t n) override {
    if (offset < 0 || n < 0 || n > in.size() - offset) return false;
    while (n > 0) {
      const auto view =
          in.some(offset, static_cast<std::size_t>(std::min<std::int64_t>(n, in.block_size())));
      if (view.empty()) return false;
      KESTRUNE_XXH3_UPDATE(state_.get(), view.data(), view.size());
      offset += static_cast<std::int64_t>(view.size());
      n -= static_cast<std::int64_t>(view.size());
      bytes += static_cast<std::int64_t>(view.size());
    }
    return true;
  }

  AudioDigest digest() const {
    const XXH128_hash_t h = XXH3_128bits_digest(state_.get());
    return {h.high64, h.low64, bytes};
  }

 private:
  std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state_;
  std::int64_t bytes = 0;
};

// Blocks a reader gave back, kept for the next one on the same thread: a
// new 128 KB block for every file costs more than hashing a short one (the
// heap grows and shrinks again, and each of its pages faults in anew).
constexpr std::size_t kSpareBlocks = 4;
thread_local std::vector<std::pair<std::size_t, std::unique_ptr<std::uint8_t[]>>> t_spare_blocks;

std::unique_ptr<std::uint8_t[]> TakeBlock(std::size_t size) {
  for (auto it = t_spare_blocks.begin(); it != t_spare_blocks.end(); ++it) {
    if (it->first == size) {
      auto block = std::move(it->second);
      t_spare_blocks.erase(it);
      return block;
    }
  }
  return std::make_unique_for_overwrite<std::uint8_t[]>(size);
}

}  // namespace

BlockReader::BlockReader(const ReadOnlyFile& file, std::size_t block_size)
    : file_(file), size_(file.size()), block_size_(block_size), block_(TakeBlock(block_size)) {}

BlockReader::~BlockReader() {
  if (t_spare_blocks.size() < kSpareBlocks) {
    t_spare_blocks.emplace_back(block_size_, std::move(block_));
  }
}

void BlockReader::load(std::int64_t offset) {
  start_ = offset;
  length_ = file_.read_at_uncached(offset, block_.get(), block_size_);
}

std::span<const std::uint8_t> BlockReader::some(std::int64_t offset, std::size_t n) {
  if (offset < 0 || offset >= size_) return {};
  if (offset < start_ || offset >= start_ + static_cast<std::int64_t>(length_)) load(offset);
  const auto from = static_cast<std::size_t>(offset - start_);
  if (from >= length_) return {};
  return {block_.get() + from, std::min(n, length_ - from)};
}

std::span<const std::uint8_t> BlockReader::at(std::int64_t offset, std::size_t n) {
  n = std::min(n, block_size_);
  if (offset < 0 || offset >= size_) return {};
  if (offset < start_ ||
      offset + static_cast<std::int64_t>(n) > start_ + static_cast<std::int64_t>(length_)) {
    // The block ends with the file: nothing more can be there.
    const bool in_block_to_the_end = offset >= start_ &&
                                     offset <= start_ + static_cast<std::int64_t>(length_) &&
                                     start_ + static_cast<std::int64_t>(length_) == size_;
    if (!in_block_to_the_end) load(offset);
  }
  const auto from = static_cast<std::size_t>(offset - start_);
  if (from >= length_) return {};
  return {block_.get() + from, std::min(n, length_ - from)};
}

std::string AudioDigest::hex() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(32, '0');
  for (int i = 0; i < 16; ++i) {
    out[static_cast<std::size_t>(15 - i)] = kDigits[(high >> (4 * i)) & 0xF];
    out[static_cast<std::size_t>(31 - i)] = kDigits[(low >> (4 * i)) & 0xF];
  }
  return out;
}

std::optional<std::int64_t> audio_length(const std::string& path) {
  CountSink sink;
  if (!Walk(path, Reading::Count, sink)) return std::nullopt;
  return sink.bytes;
}

std::optional<AudioDigest> audio_hash(const std::string& path) {
  HashSink sink;
  if (!sink.ok() || !Walk(path, Reading::Hash, sink)) return std::nullopt;
  return sink.digest();
}

std::optional<AudioDigest> file_hash(const std::string& path) {
  HashSink sink;
  ReadOnlyFile file;
  if (!sink.ok() || !file.open(path)) return std::nullopt;
  BlockReader in(file, kHashBlock);
  if (!sink.take(in, 0, in.size())) return std::nullopt;
  return sink.digest();
}

}  // namespace kestrune
