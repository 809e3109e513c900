#include "formats/WMAfile.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "formats/AlbumFields.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace kestrune {
namespace {

// Every object starts with its GUID and its 64-bit size.
constexpr std::int64_t kObjectHeaderSize = 24;
// Header Object: GUID, size, object count, two reserved bytes.
constexpr std::int64_t kFirstChildOffset = 30;

enum Slot { kTitle, kArtist, kAlbum, kTrack, kYear, kGenre, kComment, kSlotCount };

// A track descriptor as found: a text or a number; the later one wins.
struct TrackValue {
  bool present = false;
  bool is_number = false;
  std::uint64_t number = 0;
  std::u16string text;
};

// The descriptors that keep an album together, as found; a later one wins.
struct AlbumData {
  std::u16string album_artist;
  std::u16string part_of_set;
  std::optional<bool> compilation;
};

struct TagData {
  std::array<std::u16string, kSlotCount> texts;  // kTrack unused: see track
  TrackValue track;                              // WM/Track, 0-based
  TrackValue track_number;                       // WM/TrackNumber, 1-based
  AlbumData album;
};

struct FileData {
  std::int64_t file_length = 0;
  bool asf = false;  // the file begins with an ASF header object
  bool has_file_properties = false;
  std::uint64_t play_duration = 0;  // 100-ns units, the preroll included
  std::uint64_t preroll = 0;        // milliseconds
  std::uint32_t flags = 0;
  std::int32_t max_bitrate = 0;
  std::uint16_t channels = 0;
  std::int32_t sample_rate = 0;
  std::int32_t bytes_per_second = 0;
  TagData tags;
};

// Reads from the file between a position and an end, both absolute. A read
// that reaches past the end, or that the file cannot deliver in full, fails;
// after a failure every read gives zero and ok() stays false.
class FileCursor {
 public:
  FileCursor(const ReadOnlyFile& file, std::int64_t pos, std::int64_t end)
      : file_(file), pos_(pos), end_(end) {}
  bool ok() const { return ok_; }

  bool read(void* buf, std::size_t n) {
    if (!ok_ || end_ - pos_ < static_cast<std::int64_t>(n) || !file_.read_exact(pos_, buf, n)) {
      return ok_ = false;
    }
    pos_ += static_cast<std::int64_t>(n);
    return true;
  }
  bool skip(std::uint64_t n) {
    if (!ok_ || static_cast<std::uint64_t>(end_ - pos_) < n) return ok_ = false;
    pos_ += static_cast<std::int64_t>(n);
    return true;
  }
  std::uint64_t uint_le(std::size_t n) {
    std::uint8_t b[8] = {};
    if (n > sizeof b || !read(b, n)) return 0;
    return ByteReader({b, n}).uint_le(n);
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(uint_le(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(uint_le(4)); }
  AsfGuid guid() {
    AsfGuid g{};
    if (!read(g.data(), g.size())) g.fill(0);
    return g;
  }

 private:
  const ReadOnlyFile& file_;
  std::int64_t pos_;
  std::int64_t end_;
  bool ok_ = true;
};

// The text after a pass through the system code page, trimmed there of every
// byte from 0 to 32 at both ends (terminating zeros included).
std::u16string code_page_pass(std::u16string_view text) {
  return utf8_to_utf16(trim(utf16_to_utf8(text)));
}

// A UTF-16 string of `length` bytes: at most MaxFieldUnits code units are
// kept, the rest of the field is passed over.
std::u16string ReadUtf16Field(FileCursor& in, std::uint16_t length) {
  const std::size_t units = std::min<std::size_t>(length / 2, MaxFieldUnits);
  std::array<std::uint8_t, MaxFieldUnits * 2> raw{};
  if (!in.read(raw.data(), units * 2)) return {};
  in.skip(length - units * 2);
  std::u16string text(units, u'\0');
  ByteReader raw_units({raw.data(), units * 2});
  for (char16_t& unit : text) unit = raw_units.u16le();
  return text;
}

bool is_compilation_name(std::string_view key) {
  return std::find(CompilationFieldNames.begin(), CompilationFieldNames.end(), key) !=
         CompilationFieldNames.end();
}

// A text descriptor of the album values; false when the name is none of theirs.
bool TakeAlbumText(std::string_view key, const std::u16string& value, AlbumData& album) {
  if (key == AlbumArtistFieldName) {
    album.album_artist = value;
  } else if (key == PartOfSetFieldName) {
    album.part_of_set = value;
  } else if (is_compilation_name(key)) {
    album.compilation = compilation_from_text(utf16_to_utf8(code_page_pass(value)));
  } else {
    return false;
  }
  return true;
}

void ReadContentDescription(FileCursor& in, TagData& tags) {
  std::array<std::uint16_t, 5> lengths{};  // title, author, copyright, description, rating
  for (auto& length : lengths) length = in.u16();
  constexpr std::array<int, 5> slots = {kTitle, kArtist, -1, kComment, -1};
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    // A zero-length string leaves what an earlier object set.
    if (lengths[i] == 0) continue;
    auto text = ReadUtf16Field(in, lengths[i]);
    if (slots[i] >= 0) tags.texts[static_cast<std::size_t>(slots[i])] = std::move(text);
  }
}

void ReadExtendedContent(FileCursor& in, TagData& tags) {
  const std::uint16_t count = in.u16();
  for (std::uint16_t i = 0; i < count && in.ok(); ++i) {
    const std::u16string name = ReadUtf16Field(in, in.u16());
    const std::uint16_t type = in.u16();
    const std::uint16_t length = in.u16();
    const std::string key = upper_ascii(trim(utf16_to_utf8(name)));
    TrackValue* track = key == ExtendedFieldNames[kTrack] ? &tags.track
                        : key == TrackNumberFieldName     ? &tags.track_number
                                                          : nullptr;
    if (type == 0) {  // UTF-16 text
      std::u16string value = ReadUtf16Field(in, length);
      if (track != nullptr) {
        *track = TrackValue{true, false, 0, std::move(value)};
        continue;
      }
      if (TakeAlbumText(key, value, tags.album)) continue;
      // The value as read, an empty one included, replaces the slot.
      const auto it = std::find(ExtendedFieldNames.begin(), ExtendedFieldNames.end(), key);
      if (it != ExtendedFieldNames.end()) {
        tags.texts[static_cast<std::size_t>(it - ExtendedFieldNames.begin())] = std::move(value);
      }
      continue;
    }
    // WORD, DWORD and QWORD values of their own sizes can hold a track number;
    // everything else (byte arrays such as cover art, Booleans) is passed over.
    const bool number =
        (type == 5 && length == 2) || (type == 3 && length == 4) || (type == 4 && length == 8);
    // A Boolean (type 2) is 32 bits here; a number says the same.
    if (is_compilation_name(key) && (number || (type == 2 && length == 4))) {
      tags.album.compilation = in.uint_le(length) != 0;
      continue;
    }
    if (track != nullptr && number) {
      *track = TrackValue{true, true, in.uint_le(length), {}};
    } else {
      in.skip(length);
    }
  }
}

// `in` covers the object's content, from offset 24 to its end.
void ReadHeaderChild(const AsfGuid& guid, FileCursor& in, FileData& data) {
  if (guid == AsfFilePropertiesObject) {
    in.skip(40);  // file ID, file size, creation date, data packet count
    data.play_duration = in.uint_le(8);
    in.skip(8);  // send duration
    data.preroll = in.uint_le(8);
    data.flags = in.u32();
    in.skip(8);  // minimum and maximum data packet size
    data.max_bitrate = static_cast<std::int32_t>(in.u32());
    data.has_file_properties = in.ok();
  } else if (guid == AsfStreamPropertiesObject) {
    in.skip(56);  // stream and error correction types, offsets, lengths, flags, format tag
    data.channels = in.u16();
    data.sample_rate = static_cast<std::int32_t>(in.u32());
    data.bytes_per_second = static_cast<std::int32_t>(in.u32());
  } else if (guid == AsfContentDescriptionObject) {
    ReadContentDescription(in, data.tags);
  } else if (guid == AsfExtendedContentDescriptionObject) {
    ReadExtendedContent(in, data.tags);
  }
}

// False on a failure to open and on any read error. A file that is not ASF
// gives true with nothing gathered.
bool ReadFileData(const std::string& path, FileData& data) {
  ReadOnlyFile file;
  if (!file.open(path)) return false;
  const std::int64_t length = file.size();
  data.file_length = length;

  FileCursor head(file, 0, length);
  if (head.guid() != AsfHeaderObject) return head.ok();
  data.asf = true;
  head.skip(8);  // object size
  const auto count = static_cast<std::int32_t>(head.u32());
  head.skip(2);  // reserved
  if (!head.ok()) return false;

  // The count and the sizes come from the file: the walk also ends at an
  // object that cannot hold its own header or reaches past the end of the
  // file, so neither a zero size nor a damaged count can make it loop.
  std::int64_t start = kFirstChildOffset;
  for (std::int32_t i = 0; i < count; ++i) {
    if (length - start < kObjectHeaderSize) break;
    FileCursor object_head(file, start, length);
    const AsfGuid guid = object_head.guid();
    const std::int64_t size = object_head.u32();  // low half of the 64-bit size
    if (!object_head.ok()) return false;
    if (size < kObjectHeaderSize || size > length - start) break;
    FileCursor content(file, start + kObjectHeaderSize, start + size);
    ReadHeaderChild(guid, content, data);
    if (!content.ok()) return false;
    start += size;
  }
  return true;
}

bool IsValidFileData(const FileData& data) {
  return data.max_bitrate > 0 && data.max_bitrate < 320000 &&
         (data.channels == 1 || data.channels == 2) && data.sample_rate >= 8000 &&
         data.sample_rate <= 96000 && data.bytes_per_second > 0 && data.bytes_per_second < 40000;
}

// File Properties flags: a broadcast file's durations are not yet known.
constexpr std::uint32_t kBroadcastFlag = 0x1;

// Seconds the stream plays, from the File Properties Object: the play
// duration less the preroll (the play duration counts the time the player
// buffers first). Nothing when the object is missing, the file is a
// broadcast, or the figure is not plausible: not positive, or more time than
// the file's bytes could fill at 1 kbit/s.
std::optional<double> stated_duration(const FileData& data) {
  if (!data.has_file_properties || (data.flags & kBroadcastFlag)) return std::nullopt;
  const double seconds =
      static_cast<double>(data.play_duration) / 1e7 - static_cast<double>(data.preroll) / 1e3;
  if (!(seconds > 0) || seconds > static_cast<double>(data.file_length) * 8 / 1000) {
    return std::nullopt;
  }
  return seconds;
}

std::optional<std::int64_t> track_value(const TrackValue& value) {
  if (!value.present) return std::nullopt;
  if (value.is_number) {
    if (value.number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(value.number);
  }
  // "3/10" (track 3 of 10) gives 3.
  const std::string text = utf16_to_utf8(code_page_pass(value.text));
  return str_to_int(std::string_view(text).substr(0, text.find('/')));
}

std::int32_t track_of(const TagData& tags) {
  if (const auto n = track_value(tags.track_number)) return static_cast<std::int32_t>(*n);
  if (const auto n = track_value(tags.track); n && *n < std::numeric_limits<std::int32_t>::max()) {
    return static_cast<std::int32_t>(*n + 1);
  }
  return 0;
}

}  // namespace

void TWMAfile::Reset() { *this = TWMAfile{}; }

bool TWMAfile::Read(const std::string& path) {
  Reset();
  FileData data;
  const bool read = ReadFileData(path, data);
  HeaderFound = data.asf;
  if (!read) return false;

  // The texts are taken whatever the stream values are, so lossless and
  // multichannel files keep their tags.
  const auto& texts = data.tags.texts;
  Title = code_page_pass(texts[kTitle]);
  Artist = code_page_pass(texts[kArtist]);
  Album = code_page_pass(texts[kAlbum]);
  Year = code_page_pass(texts[kYear]);
  Genre = code_page_pass(texts[kGenre]);
  Comment = code_page_pass(texts[kComment]);
  Track = track_of(data.tags);
  AlbumArtist = code_page_pass(data.tags.album.album_artist);
  Compilation = data.tags.album.compilation.value_or(false);
  const DiscNumber disc =
      disc_from_text(utf16_to_utf8(code_page_pass(data.tags.album.part_of_set)));
  Disc = disc.number;
  DiscTotal = disc.total;

  if (!IsValidFileData(data)) return true;
  Valid = true;
  FileSizeBytes = data.file_length;
  Channels = static_cast<std::uint8_t>(data.channels & 0xFF);
  SampleRateHz = data.sample_rate;
  // The stated duration when there is one; else an estimate from the file
  // length (64 bits, times 8 in floating point: no overflow for large files)
  // and the maximum bitrate, which counts the header and any pictures as sound.
  PlayingTime = stated_duration(data).value_or(static_cast<double>(data.file_length) * 8.0 /
                                               data.max_bitrate);
  AverageBitrate = data.bytes_per_second * 8 / 1000;
  return true;
}

}  // namespace kestrune
