#include "formats/AudioHash.h"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>

#include "formats/AudioWalk.h"
#include "formats/ID3v2.h"
#include "formats/WMAfile.h"
#include "platform/file.h"

namespace kestrune {
namespace {

// Hashing reads the audio in blocks of this size: large enough that a read
// costs little beside the bytes it brings, small enough to stay in the cache
// while the hash goes over it.
constexpr std::size_t kHashBlock = 256 * 1024;
// Counting looks at headers only. An ASF packet is read whole to find its
// payloads: a block holds the largest packet a 16-bit length can give. Of
// an Ogg page only the header is read, the largest one a page can have.
constexpr std::size_t kCountBlock = 64 * 1024;
constexpr std::size_t kCountOggBlock = 512;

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
  const std::int64_t id3v2 = SyncsafeLeadingID3v2Size(file);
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
  const std::size_t block_size = reading == Reading::Hash      ? kHashBlock
                                 : container == Container::Ogg ? kCountOggBlock
                                                               : kCountBlock;
  BlockReader in(file, block_size);
  switch (container) {
    case Container::Mpeg:
      return WalkMpegAudio(in, sink);
    case Container::Ogg:
      return WalkOggAudio(in, sink);
    case Container::Flac:
      return WalkFlacAudio(in, sink);
    case Container::Mp4:
      return WalkMp4Audio(in, sink);
    case Container::Asf:
      return WalkAsfAudio(in, sink);
    case Container::Wave:
      return WalkWaveAudio(in, sink);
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
          in.at(offset, static_cast<std::size_t>(std::min<std::int64_t>(n, in.block_size())));
      if (view.empty()) return false;
      XXH3_128bits_update(state_.get(), view.data(), view.size());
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

}  // namespace

BlockReader::BlockReader(const ReadOnlyFile& file, std::size_t block_size)
    : file_(file),
      size_(file.size()),
      block_size_(block_size),
      block_(std::make_unique_for_overwrite<std::uint8_t[]>(block_size)) {}

std::span<const std::uint8_t> BlockReader::at(std::int64_t offset, std::size_t n) {
  n = std::min(n, block_size_);
  if (offset < 0 || offset >= size_) return {};
  if (offset < start_ ||
      offset + static_cast<std::int64_t>(n) > start_ + static_cast<std::int64_t>(length_)) {
    // The block ends with the file: nothing more can be there.
    const bool in_block_to_the_end = offset >= start_ &&
                                     offset <= start_ + static_cast<std::int64_t>(length_) &&
                                     start_ + static_cast<std::int64_t>(length_) == size_;
    if (!in_block_to_the_end) {
      start_ = offset;
      length_ = file_.read_at_uncached(offset, block_.get(), block_size_);
    }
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

std::optional<std::int64_t> AudioLength(const std::string& path) {
  CountSink sink;
  if (!Walk(path, Reading::Count, sink)) return std::nullopt;
  return sink.bytes;
}

std::optional<AudioDigest> AudioHash(const std::string& path) {
  HashSink sink;
  if (!sink.ok() || !Walk(path, Reading::Hash, sink)) return std::nullopt;
  return sink.digest();
}

}  // namespace kestrune
