#include "formats/MP4file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "formats/ID3v1.h"
#include "formats/VorbisComment.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace kestrune {
namespace {

using FourCC = std::array<char, 4>;

constexpr FourCC fourcc(const char (&s)[5]) { return {s[0], s[1], s[2], s[3]}; }
// Tag item names begin with the byte A9 (the copyright sign in Mac Roman).
constexpr FourCC itunes(const char (&s)[4]) { return {'\xA9', s[0], s[1], s[2]}; }

// Atoms looked at in one parent. The top level of a fragmented file holds a
// pair of atoms per fragment; anything beyond this is not a music file.
constexpr int kMaxAtoms = 20000;
// Bytes of a tag item's value that are looked at, as for Vorbis comments.
constexpr std::size_t kTextView = vorbiscomment::CommentView;
constexpr std::size_t kDataHeader = 8;  // type indicator and locale of a data atom
// Fields of an audio sample entry before its child atoms, by its version
// (0: ISO and QuickTime, 1 and 2: QuickTime sound descriptions).
constexpr std::array<std::int64_t, 3> kSampleEntryFields = {28, 28 + 16, 28 + 36};

struct Atom {
  FourCC type{};
  std::int64_t body = 0;  // first byte after the header
  std::int64_t end = 0;   // first byte after the atom, never past its parent
  bool cut = false;       // its size reached past the parent: nothing after it is trusted
};

// The header of the atom at pos inside a parent that ends at end: a 32-bit
// size and the type, then a 64-bit size when the first is 1. A size of 0
// means "to the end of the parent". Nothing when the header does not fit or
// the size cannot even hold the header.
std::optional<Atom> AtomAt(const ReadOnlyFile& file, std::int64_t pos, std::int64_t end) {
  if (end - pos < 8) return std::nullopt;
  std::array<std::uint8_t, 16> h{};
  const auto n = static_cast<std::size_t>(std::min<std::int64_t>(16, end - pos));
  if (!file.read_exact(pos, h.data(), n)) return std::nullopt;
  ByteReader in(std::span(h.data(), n));
  std::uint64_t size = in.u32be();
  Atom atom;
  std::memcpy(atom.type.data(), in.chars(4).data(), 4);
  std::int64_t header = 8;
  if (size == 1) {
    size = std::uint64_t{in.u32be()} << 32;
    size |= in.u32be();
    if (!in.ok()) return std::nullopt;
    header = 16;
  } else if (size == 0) {
    size = static_cast<std::uint64_t>(end - pos);
  }
  if (size < static_cast<std::uint64_t>(header)) return std::nullopt;
  atom.body = pos + header;
  if (size > static_cast<std::uint64_t>(end - pos)) {
    atom.end = end;
    atom.cut = true;
  } else {
    atom.end = pos + static_cast<std::int64_t>(size);
  }
  return atom;
}

// Calls visit for each atom in [begin, end) until it returns false, an atom
// header is broken, an atom's size lies past the parent, or kMaxAtoms were seen.
template <class Visit>
void ForEachAtom(const ReadOnlyFile& file, std::int64_t begin, std::int64_t end, Visit visit) {
  std::int64_t pos = begin;
  for (int i = 0; i < kMaxAtoms; ++i) {
    const auto atom = AtomAt(file, pos, end);
    if (!atom || !visit(*atom) || atom->cut) return;
    pos = atom->end;
  }
}

std::optional<Atom> FirstChild(const ReadOnlyFile& file, std::int64_t begin, std::int64_t end,
                               const FourCC& type) {
  std::optional<Atom> found;
  ForEachAtom(file, begin, end, [&](const Atom& a) {
    if (a.type == type) found = a;
    return !found;
  });
  return found;
}

// The first n bytes of an atom's content (fewer when the atom is shorter).
std::vector<std::uint8_t> Content(const ReadOnlyFile& file, const Atom& atom, std::size_t n) {
  const auto take = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(n), atom.end - atom.body));
  std::vector<std::uint8_t> out(take);
  // An empty vector has no buffer to read into: nothing is read for it.
  if (take > 0 && !file.read_exact(atom.body, out.data(), take)) out.clear();
  return out;
}

struct SoundTrack {
  bool is_sound = false;
  std::uint32_t time_scale = 0;
  std::uint64_t duration = 0;
  FourCC codec{};
  std::uint16_t channels = 0;
  std::uint32_t avg_bitrate = 0;
  std::uint32_t max_bitrate = 0;
};

// mdhd: version and flags, then creation and modification times, time scale
// and duration, the times and the duration 32 bits wide in version 0 and 64
// in version 1. A duration of all ones means unknown.
void ReadMediaHeader(const ReadOnlyFile& file, const Atom& mdhd, SoundTrack& track) {
  const auto bytes = Content(file, mdhd, 32);
  ByteReader in(bytes);
  const std::uint8_t version = in.u8();
  in.skip(3);  // flags
  std::uint64_t duration = 0;
  if (version == 1) {
    in.skip(16);
    track.time_scale = in.u32be();
    duration = std::uint64_t{in.u32be()} << 32;
    duration |= in.u32be();
    if (duration == std::numeric_limits<std::uint64_t>::max()) duration = 0;
  } else {
    in.skip(8);
    track.time_scale = in.u32be();
    duration = in.u32be();
    if (duration == std::numeric_limits<std::uint32_t>::max()) duration = 0;
  }
  if (!in.ok()) {
    track.time_scale = 0;
    duration = 0;
  }
  track.duration = duration;
}

// The length of an MPEG-4 descriptor: up to four bytes of 7 bits each, the
// top bit saying another byte follows.
std::uint32_t DescriptorLength(ByteReader& in) {
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t b = in.u8();
    length = (length << 7) | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  return length;
}

// AudioSpecificConfig: object type (5 bits, 6 more when it reads 31),
// sampling frequency index (4 bits, a 24-bit rate when it reads 15), then the
// channel configuration (4 bits: 1 to 6 channels, 7 means 8; 0 means "see
// elsewhere", and the rest are reserved).
std::optional<std::uint16_t> AacChannels(std::span<const std::uint8_t> config) {
  std::size_t bit = 0;
  const auto take = [&](std::size_t n) -> std::optional<std::uint32_t> {
    if (bit + n > config.size() * 8) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i, ++bit) {
      v = (v << 1) | ((config[bit / 8] >> (7 - bit % 8)) & 1);
    }
    return v;
  };
  const auto object_type = take(5);
  if (object_type == 31u && !take(6)) return std::nullopt;
  const auto frequency_index = take(4);
  if (frequency_index == 15u && !take(24)) return std::nullopt;
  const auto channels = take(4);
  if (!object_type || !frequency_index || !channels || *channels == 0 || *channels > 7) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(*channels == 7 ? 8 : *channels);
}

// esds: version and flags, then the ES descriptor (tag 3) holding the
// DecoderConfigDescriptor (tag 4) with the maximum and average bit rates.
void ReadEsds(const ReadOnlyFile& file, const Atom& esds, SoundTrack& track) {
  const auto bytes = Content(file, esds, 64);
  ByteReader in(bytes);
  in.skip(4);  // version and flags
  if (in.u8() != 0x03) return;
  DescriptorLength(in);
  in.skip(2);  // ES_ID
  const std::uint8_t flags = in.u8();
  if (flags & 0x80) in.skip(2);        // depends on another stream
  if (flags & 0x40) in.skip(in.u8());  // URL
  if (flags & 0x20) in.skip(2);        // OCR stream
  if (in.u8() != 0x04) return;
  DescriptorLength(in);
  in.skip(1 + 1 + 3);  // object type, stream type, buffer size
  const std::uint32_t max_bitrate = in.u32be();
  const std::uint32_t avg_bitrate = in.u32be();
  if (!in.ok()) return;
  track.max_bitrate = max_bitrate;
  track.avg_bitrate = avg_bitrate;
  // The AudioSpecificConfig (tag 5) knows the channels; writers put 2 into
  // the sample entry of a mono AAC stream.
  if (in.u8() != 0x05) return;
  const std::uint32_t length = DescriptorLength(in);
  const auto config = in.bytes(std::min<std::uint32_t>(length, 8));
  if (const auto channels = AacChannels(config)) track.channels = *channels;
}

// The first sample entry of stsd: its type is the codec; an audio entry
// holds its channel count, and the esds (directly, or inside a QuickTime
// "wave" atom) follows its fields.
void ReadSampleEntry(const ReadOnlyFile& file, const Atom& stsd, SoundTrack& track) {
  const auto entry = AtomAt(file, stsd.body + 8, stsd.end);  // after version, flags, count
  if (!entry) return;
  track.codec = entry->type;
  const auto fields = Content(file, *entry, kSampleEntryFields.back());
  ByteReader in(fields);
  in.skip(8);  // reserved, data reference index
  const std::uint16_t version = in.u16be();
  if (version >= kSampleEntryFields.size()) return;
  in.skip(6);  // revision, vendor
  track.channels = in.u16be();
  if (version == 2) {
    in.seek(28 + 4 + 8);  // struct size, 64-bit sample rate
    const std::uint32_t channels = in.u32be();
    track.channels = static_cast<std::uint16_t>(std::min<std::uint32_t>(channels, 0xFFFF));
  }
  if (!in.ok()) track.channels = 0;
  const std::int64_t children = entry->body + kSampleEntryFields[version];
  if (children > entry->end) return;
  ForEachAtom(file, children, entry->end, [&](const Atom& a) {
    if (a.type == fourcc("esds")) {
      ReadEsds(file, a, track);
      return false;
    }
    if (a.type == fourcc("wave")) {
      if (const auto esds = FirstChild(file, a.body, a.end, fourcc("esds"))) {
        ReadEsds(file, *esds, track);
      }
      return false;
    }
    return true;
  });
}

SoundTrack ReadTrack(const ReadOnlyFile& file, const Atom& trak) {
  SoundTrack track;
  const auto mdia = FirstChild(file, trak.body, trak.end, fourcc("mdia"));
  if (!mdia) return track;
  std::optional<Atom> minf;
  ForEachAtom(file, mdia->body, mdia->end, [&](const Atom& a) {
    if (a.type == fourcc("hdlr")) {
      // version and flags, pre-defined, then the handler type
      const auto bytes = Content(file, a, 12);
      track.is_sound = bytes.size() == 12 && std::memcmp(&bytes[8], "soun", 4) == 0;
    } else if (a.type == fourcc("mdhd")) {
      ReadMediaHeader(file, a, track);
    } else if (a.type == fourcc("minf") && !minf) {
      minf = a;
    }
    return true;
  });
  if (!track.is_sound || !minf) return track;
  const auto stbl = FirstChild(file, minf->body, minf->end, fourcc("stbl"));
  if (!stbl) return track;
  if (const auto stsd = FirstChild(file, stbl->body, stbl->end, fourcc("stsd"))) {
    ReadSampleEntry(file, *stsd, track);
  }
  return track;
}

// Tag items in the order of their slots.
enum Item {
  kName,
  kArtist,
  kAlbumArtist,
  kAlbum,
  kDay,
  kGenreText,
  kGenreNumber,
  kTrack,
  kComment,
  kCompilation,
  kDisc
};
const std::array<FourCC, 11> kItemTypes = {
    itunes("nam"),  itunes("ART"),  fourcc("aART"), itunes("alb"),  itunes("day"), itunes("gen"),
    fourcc("gnre"), fourcc("trkn"), itunes("cmt"),  fourcc("cpil"), fourcc("disk")};

struct Tags {
  // kGenreNumber, kTrack, kCompilation and kDisc unused
  std::array<std::string, kItemTypes.size()> texts;
  std::int32_t genre_number = 0;
  std::int32_t track = 0;
  std::optional<bool> compilation;
  std::int32_t disc = 0;
  std::int32_t disc_total = 0;
};

// data atom types
constexpr std::uint32_t kImplicit = 0;
constexpr std::uint32_t kUtf8 = 1;
constexpr std::uint32_t kUtf16 = 2;
constexpr std::uint32_t kSignedInteger = 21;

// A big-endian integer of 1 to 8 bytes; nothing for other lengths.
std::optional<std::uint64_t> BigEndian(std::span<const std::uint8_t> bytes) {
  ByteReader in(bytes);
  const std::uint64_t v = in.uint_be(bytes.size());
  if (!in.ok()) return std::nullopt;
  return v;
}

// One item of ilst: its first data atom holds the value. The first item of a
// name that gives a value wins.
void ReadItem(const ReadOnlyFile& file, const Atom& item, Tags& tags) {
  const auto it = std::find(kItemTypes.begin(), kItemTypes.end(), item.type);
  if (it == kItemTypes.end()) return;
  const auto slot = static_cast<std::size_t>(it - kItemTypes.begin());
  const auto data = FirstChild(file, item.body, item.end, fourcc("data"));
  if (!data) return;
  const auto bytes = Content(file, *data, kDataHeader + kTextView);
  ByteReader in(bytes);
  const std::uint32_t type = in.u32be() & 0xFFFFFF;  // the top byte is a version
  in.skip(4);                                        // locale
  if (!in.ok()) return;
  const auto value = std::span(bytes).subspan(kDataHeader);
  const bool whole = data->end - data->body - static_cast<std::int64_t>(kDataHeader) ==
                     static_cast<std::int64_t>(value.size());

  if (slot == kGenreNumber) {
    // The ID3v1 genre number plus one.
    if (type != kImplicit && type != kSignedInteger) return;
    const auto n = whole ? BigEndian(value) : std::nullopt;
    if (tags.genre_number == 0 && n && *n >= 1 && *n <= GenreCount) {
      tags.genre_number = static_cast<std::int32_t>(*n);
    }
    return;
  }
  if (slot == kTrack) {
    // Two bytes reserved, the track number, the track count, two more bytes.
    if (type != kImplicit && type != kSignedInteger) return;
    ByteReader numbers(value);
    numbers.skip(2);
    const std::uint16_t track = numbers.u16be();
    if (tags.track == 0 && numbers.ok()) tags.track = track;
    return;
  }
  if (slot == kDisc) {
    // As trkn: two bytes reserved, the disc number, the count of discs.
    if (type != kImplicit && type != kSignedInteger) return;
    ByteReader numbers(value);
    numbers.skip(2);
    const std::uint16_t disc = numbers.u16be();
    const std::uint16_t total = numbers.u16be();
    if (tags.disc == 0 && numbers.ok()) {
      tags.disc = disc;
      tags.disc_total = total;
    }
    return;
  }
  if (slot == kCompilation) {
    // One byte (writers use one; a wider integer is read whole): 0 or 1.
    if (type != kImplicit && type != kSignedInteger) return;
    const auto n = whole ? BigEndian(value) : std::nullopt;
    if (!tags.compilation && n) tags.compilation = *n != 0;
    return;
  }
  std::string& text = tags.texts[slot];
  if (!text.empty()) return;
  const std::string_view raw(reinterpret_cast<const char*>(value.data()), value.size());
  if (type == kUtf8) {
    text = utf16_to_utf8(vorbiscomment::DecodeUtf8(trim_view(raw)));
  } else if (type == kUtf16) {
    // A unit cut in two by the view is dropped with its odd byte.
    text = trim(utf16_bytes_to_utf8(value, ByteOrder::Big));
  }
}

// udta/meta/ilst. The meta atom of ISO files starts with version and flags;
// QuickTime writes it as a plain container whose first child starts at once.
void ReadUserData(const ReadOnlyFile& file, const Atom& udta, Tags& tags) {
  const auto meta = FirstChild(file, udta.body, udta.end, fourcc("meta"));
  if (!meta) return;
  std::array<std::uint8_t, 4> first{};
  if (meta->end - meta->body < 4 || !file.read_exact(meta->body, first.data(), 4)) return;
  // Version and flags are zero; a child atom's size cannot be.
  const bool has_version = first == std::array<std::uint8_t, 4>{};
  const auto ilst = FirstChild(file, meta->body + (has_version ? 4 : 0), meta->end, fourcc("ilst"));
  if (!ilst) return;
  ForEachAtom(file, ilst->body, ilst->end, [&](const Atom& item) {
    ReadItem(file, item, tags);
    return true;
  });
}

struct FileData {
  bool has_moov = false;
  std::optional<SoundTrack> sound;
  Tags tags;
  std::int64_t media_data = 0;
};

void ReadMovie(const ReadOnlyFile& file, const Atom& moov, FileData& data) {
  bool has_udta = false;
  ForEachAtom(file, moov.body, moov.end, [&](const Atom& a) {
    if (a.type == fourcc("trak") && !data.sound) {
      const SoundTrack track = ReadTrack(file, a);
      if (track.is_sound) data.sound = track;
    } else if (a.type == fourcc("udta") && !has_udta) {
      has_udta = true;
      ReadUserData(file, a, data.tags);
    }
    return true;
  });
}

// "0123..." gives "0123"; a text that does not begin with four digits stays whole.
std::string YearOf(const std::string& day) {
  if (day.size() >= 4 &&
      std::all_of(day.begin(), day.begin() + 4, [](char c) { return c >= '0' && c <= '9'; })) {
    return day.substr(0, 4);
  }
  return day;
}

}  // namespace

void TMP4file::Reset() { *this = TMP4file{}; }

bool TMP4file::Read(const std::string& path) {
  Reset();
  ReadOnlyFile file;
  if (!file.open(path)) return false;
  FileData data;
  // The top level: mdat is passed over by its size, wherever moov lies.
  ForEachAtom(file, 0, file.size(), [&](const Atom& a) {
    if (a.type == fourcc("moov") && !data.has_moov) {
      data.has_moov = true;
      ReadMovie(file, a, data);
    } else if (a.type == fourcc("mdat")) {
      data.media_data += a.end - a.body;
    }
    return true;
  });
  if (!data.has_moov) return false;

  FileSizeBytes = file.size();
  const auto& t = data.tags.texts;
  Title = t[kName];
  Artist = !t[kArtist].empty() ? t[kArtist] : t[kAlbumArtist];
  Album = t[kAlbum];
  Year = YearOf(t[kDay]);
  Genre = !t[kGenreText].empty()       ? t[kGenreText]
          : data.tags.genre_number > 0 ? std::string(GenreNames[data.tags.genre_number - 1])
                                       : std::string();
  Comment = t[kComment];
  Track = data.tags.track;
  AlbumArtist = t[kAlbumArtist];
  Compilation = data.tags.compilation.value_or(false);
  Disc = data.tags.disc;
  DiscTotal = data.tags.disc_total;

  const auto& sound = data.sound;
  if (!sound || sound->time_scale == 0 ||
      sound->time_scale > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    return true;
  }
  Valid = true;
  // Printable letters only: a damaged entry must not put control bytes into a text.
  for (char c : sound->codec) Codec += c >= 0x20 && c < 0x7F ? c : '?';
  Channels = sound->channels;
  SampleRateHz = static_cast<std::int32_t>(sound->time_scale);
  Duration = sound->duration;
  EsdsAverageBitrate = sound->avg_bitrate;
  EsdsMaxBitrate = sound->max_bitrate;
  MediaDataBytes = data.media_data;
  return true;
}

double TMP4file::PlayingTime() const {
  if (SampleRateHz <= 0) return 0.0;
  return static_cast<double>(Duration) / SampleRateHz;
}

std::int32_t TMP4file::AverageBitrate() const {
  if (EsdsAverageBitrate > 0) return rounded_kbits(EsdsAverageBitrate);
  if (EsdsMaxBitrate > 0) return rounded_kbits(EsdsMaxBitrate);
  const double seconds = PlayingTime();
  if (seconds <= 0 || MediaDataBytes <= 0) return 0;
  return rounded_kbits(static_cast<double>(MediaDataBytes) * 8.0 / seconds);
}

// --- Where the sound track's samples lie ------------------------------------

namespace {

// The entries of a sample table atom after its version, flags and count, or
// nothing when the count promises more than the atom holds.
std::optional<std::vector<std::uint8_t>> TableEntries(const ReadOnlyFile& file, const Atom& atom,
                                                      std::size_t header, std::size_t entry_size,
                                                      std::uint32_t& count) {
  const auto head = Content(file, atom, header);
  if (head.size() < header) return std::nullopt;
  count = ByteReader(std::span(head).subspan(header - 4)).u32be();
  const std::int64_t available = atom.end - atom.body - static_cast<std::int64_t>(header);
  if (static_cast<std::uint64_t>(count) * entry_size > static_cast<std::uint64_t>(available)) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> entries(std::size_t{count} * entry_size);
  if (!entries.empty() && !file.read_exact(atom.body + static_cast<std::int64_t>(header),
                                           entries.data(), entries.size())) {
    return std::nullopt;
  }
  return entries;
}

// The stbl atom of the first sound track.
std::optional<Atom> SoundSampleTable(const ReadOnlyFile& file, const Atom& moov) {
  std::optional<Atom> stbl;
  ForEachAtom(file, moov.body, moov.end, [&](const Atom& trak) {
    if (trak.type != fourcc("trak")) return true;
    const auto mdia = FirstChild(file, trak.body, trak.end, fourcc("mdia"));
    if (!mdia) return true;
    const auto hdlr = FirstChild(file, mdia->body, mdia->end, fourcc("hdlr"));
    const auto handler = hdlr ? Content(file, *hdlr, 12) : std::vector<std::uint8_t>{};
    if (handler.size() < 12 || std::memcmp(&handler[8], "soun", 4) != 0) return true;
    if (const auto minf = FirstChild(file, mdia->body, mdia->end, fourcc("minf"))) {
      stbl = FirstChild(file, minf->body, minf->end, fourcc("stbl"));
    }
    return false;  // the first sound track decides, with or without a table
  });
  return stbl;
}

// The runs the sample table gives: chunk by chunk, as many samples as stsc
// says for that chunk, their sizes from stsz.
std::optional<std::vector<MP4ByteRun>> SampleTableRuns(const ReadOnlyFile& file, const Atom& stbl) {
  std::optional<Atom> stsz, stsc, stco, co64;
  ForEachAtom(file, stbl.body, stbl.end, [&](const Atom& a) {
    if (a.type == fourcc("stsz")) stsz = a;
    if (a.type == fourcc("stsc")) stsc = a;
    if (a.type == fourcc("stco")) stco = a;
    if (a.type == fourcc("co64")) co64 = a;
    return true;
  });
  if (!stsz || !stsc || (!stco && !co64)) return std::nullopt;

  // stsz: version and flags, one size for every sample (or 0), the count,
  // then a size per sample when there is no common one.
  const auto sizes_head = Content(file, *stsz, 12);
  if (sizes_head.size() < 12) return std::nullopt;
  ByteReader sizes_in(sizes_head);
  sizes_in.skip(4);
  const std::uint32_t common_size = sizes_in.u32be();
  std::uint32_t sample_count = sizes_in.u32be();
  std::vector<std::uint8_t> sizes;
  if (common_size == 0) {
    auto entries = TableEntries(file, *stsz, 12, 4, sample_count);
    if (!entries) return std::nullopt;
    sizes = std::move(*entries);
  }
  std::uint32_t stsc_count = 0;
  const auto to_chunk = TableEntries(file, *stsc, 8, 12, stsc_count);
  std::uint32_t chunk_count = 0;
  const bool wide = !stco;
  const auto offsets = TableEntries(file, wide ? *co64 : *stco, 8, wide ? 8 : 4, chunk_count);
  if (!to_chunk || !offsets) return std::nullopt;

  std::vector<MP4ByteRun> runs;
  ByteReader size_of(sizes);
  ByteReader chunk_offset(*offsets);
  ByteReader entry(*to_chunk);
  std::uint32_t sample = 0;
  std::uint32_t samples_per_chunk = 0;
  std::uint32_t next_first_chunk = stsc_count > 0 ? entry.u32be() : 0;  // 1-based
  std::uint32_t entries_left = stsc_count;
  for (std::uint32_t chunk = 1; chunk <= chunk_count && sample < sample_count; ++chunk) {
    // Each stsc entry gives the samples per chunk from its first chunk on.
    while (entries_left > 0 && next_first_chunk <= chunk) {
      samples_per_chunk = entry.u32be();
      entry.skip(4);  // sample description index
      --entries_left;
      next_first_chunk = entries_left > 0 ? entry.u32be() : 0;
    }
    const std::uint64_t offset =
        wide ? (std::uint64_t{chunk_offset.u32be()} << 32 | chunk_offset.u32be())
             : chunk_offset.u32be();
    const std::uint32_t n = std::min(samples_per_chunk, sample_count - sample);
    std::uint64_t bytes = 0;
    if (common_size != 0) {
      bytes = std::uint64_t{common_size} * n;
    } else {
      for (std::uint32_t i = 0; i < n; ++i) bytes += size_of.u32be();
    }
    sample += n;
    if (!entry.ok() || !chunk_offset.ok() || !size_of.ok() ||
        offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    if (bytes > 0) {
      runs.push_back({static_cast<std::int64_t>(offset), static_cast<std::int64_t>(bytes)});
    }
  }
  // Every sample the table counts must have a chunk to lie in.
  if (sample < sample_count) return std::nullopt;
  return runs;
}

}  // namespace

std::optional<std::vector<MP4ByteRun>> MP4SoundSampleRuns(const ReadOnlyFile& file) {
  std::optional<Atom> moov;
  std::vector<MP4ByteRun> media_data;
  ForEachAtom(file, 0, file.size(), [&](const Atom& a) {
    if (a.type == fourcc("moov") && !moov) moov = a;
    if (a.type == fourcc("mdat")) media_data.push_back({a.body, a.end - a.body});
    return true;
  });
  if (!moov) return std::nullopt;
  const auto stbl = SoundSampleTable(file, *moov);
  if (!stbl) return std::nullopt;
  auto runs = SampleTableRuns(file, *stbl);
  if (runs && runs->empty()) return media_data;
  return runs;
}

}  // namespace kestrune
