// TMP4file on MP4 files built atom by atom (the atom walk and its guards,
// 64-bit and lying sizes, both kinds of meta atom, the tag items, the sound
// track and its bit rates) and on the real files of samples/m4a, compared with
// what mutagen and ffprobe report.

#include "formats/MP4file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/byte_builders.h"
#include "support/file_cases.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

using test::be32;
using namespace std::literals;

// A two-char initializer list, so a zero byte stays part of the string, which a C string literal
// would end at.
std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
// The high word goes first: 5,000,000,000 becomes 00 00 00 01 2A 05 F2 00.
std::string be64(std::uint64_t v) {
  return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v));
}

// An atom: 32-bit size (the header included), type, content.
std::string atom(const std::string& type, const std::string& content) {
  // The 8 stands for the size and type fields, so `type` must be exactly four bytes long or the
  // size no longer matches. Empty content gives size 8.
  return be32(static_cast<std::uint32_t>(8 + content.size())) + type + content;
}
// The same with the size in 64 bits after the type (32-bit size 1).
std::string atom64(const std::string& type, const std::string& content) {
  // The header takes 16 bytes here: the 32-bit marker, the type and the 64-bit size. All of them
  // count in the size, so 10 bytes of content are written as 26.
  return be32(1) + type + be64(16 + content.size()) + content;
}

// Major brand, minor version 0, then three compatible brands of four characters each. The space
// after M4A is part of the brand.
std::string ftyp() { return atom("ftyp", "M4A "s + be32(0) + "M4A mp42isom"); }

std::string mdhd(std::uint32_t time_scale, std::uint32_t duration) {
  // Field widths depend on the version byte. In version 0 the time scale starts 12 bytes into the
  // content and the 32-bit duration 16 bytes in.
  return atom("mdhd", be32(0)                  // version 0, flags
                          + be32(0) + be32(0)  // creation, modification
                          + be32(time_scale) + be32(duration) + be16(0x55C4) + be16(0));
}
std::string mdhd_v1(std::uint32_t time_scale, std::uint64_t duration) {
  // With 64-bit dates the time scale moves to byte 20 and the duration, now eight bytes, to byte
  // 24. The s suffix is needed, since a plain literal would end at its first zero byte.
  return atom("mdhd", "\x01\0\0\0"s            // version 1, flags
                          + be64(0) + be64(0)  // creation, modification
                          + be32(time_scale) + be64(duration) + be16(0x55C4) + be16(0));
}
std::string hdlr(const std::string& handler) {
  // The handler type must sit 8 bytes into the content. The last piece is an empty,
  // zero-terminated name; written without the s suffix it would add no byte at all.
  return atom("hdlr", be32(0) + be32(0) + handler + std::string(12, '\0') + "\0"s);
}

// DecoderConfigDescriptor bit rates and the AAC configuration (AAC LC, 44.1 kHz,
// the given channel configuration).
std::string esds(std::uint32_t max_bitrate, std::uint32_t avg_bitrate, int channel_config = 2) {
  // The fields are packed across the byte border: five bits of object type (2), four of
  // sampling-rate index (4), four of channel configuration. Two channels give 0x12 0x10, one
  // channel gives 0x12 0x08.
  const std::string config = {0x12, static_cast<char>(0x00 | (channel_config << 3))};
  // The maximum rate comes before the average one, as in the parameters. Each descriptor is a tag,
  // a length and a body, so they are built from the inside out. This one is 17 bytes long.
  const std::string decoder = "\x40\x15"s + "\0\0\0"s + be32(max_bitrate) + be32(avg_bitrate) +
                              "\x05"s + static_cast<char>(config.size()) + config;
  // The ES descriptor body is 22 bytes with the decoder part inside. A single length byte is
  // enough only below 128, because the high bit announces a further length byte.
  const std::string es = be16(1) + "\0"s + "\x04"s + static_cast<char>(decoder.size()) + decoder;
  return atom("esds", be32(0) + "\x03"s + static_cast<char>(es.size()) + es);
}

// An audio sample entry (version 0): reserved, data reference, version,
// revision, vendor, channels, sample size, compression, packet size, 16.16 rate.
std::string sample_entry(const std::string& type, std::uint16_t channels,
                         const std::string& children) {
  // 28 bytes of fixed fields precede the child atoms. The 16.16 rate cannot hold more than 65535
  // Hz and is 44100 for every caller, so the tests expecting 96000 or 22050 Hz show that the rate
  // is taken from mdhd. The u suffix keeps the shift from overflowing a signed int.
  return atom(type, std::string(6, '\0') + be16(1) + be16(0) + be16(0) + be32(0) + be16(channels) +
                        be16(16) + be16(0) + be16(0) + be32(44100u << 16) + children);
}

std::string trak(const std::string& handler, const std::string& media_header,
                 const std::string& entry) {
  // Version and flags, an entry count of one, then the only sample entry.
  const std::string stsd = atom("stsd", be32(0) + be32(1) + entry);
  // tkhd is all zeros, so a track's duration can come only from `media_header`. The same smhd is
  // used for text tracks too, which leaves the handler type as the mark of a sound track.
  return atom("trak", atom("tkhd", std::string(84, '\0')) +
                          atom("mdia", media_header + hdlr(handler) +
                                           atom("minf", atom("smhd", std::string(8, '\0')) +
                                                            atom("stbl", stsd))));
}

std::string sound_trak(std::uint32_t max_bitrate = 160000, std::uint32_t avg_bitrate = 128000) {
  // 88200 units at 44100 per second make two seconds, the length on which the bit-rate sums of the
  // tests rest.
  return trak("soun", mdhd(44100, 88200), sample_entry("mp4a", 2, esds(max_bitrate, avg_bitrate)));
}

// A data atom: type (version 0), locale, value.
std::string data(std::uint32_t type, const std::string& value) {
  // The first word is a version byte of 0 followed by a 24-bit type code, so a small `type` can be
  // written as one 32-bit number.
  return atom("data", be32(type) + be32(0) + value);
}
std::string text_item(const std::string& type, const std::string& value) {
  // Type 1 marks UTF-8 text.
  return atom(type, data(1, value));
}
std::string track_item(std::uint16_t track, std::uint16_t count) {
  // The value is eight bytes, with the track number at bytes 2 and 3 and the track count at bytes
  // 4 and 5.
  return atom("trkn", data(0, be16(0) + be16(track) + be16(count) + be16(0)));
}

// udta/meta/ilst; an ISO meta atom has version and flags, a QuickTime one not.
std::string udta(const std::string& items, bool meta_version = true) {
  // Without the version word the first child, hdlr, starts right at the content of meta, four
  // bytes earlier than in the ISO form.
  return atom("udta",
              atom("meta", (meta_version ? be32(0) : "") + hdlr("mdir") + atom("ilst", items)));
}

// Some names are split into two literals because a \x escape swallows every hex digit after it:
// the A of ART, the a of alb, the d of day and the c of cmt would all join the A9. The n of nam
// and the g of gen are no hex digits, so those names stay whole.
const std::string kTypicalItems = text_item("\xA9nam", "Morning Ferry") +
                                  text_item(
                                      "\xA9"
                                      "ART",
                                      "Jonas Ekdahl") +
                                  text_item(
                                      "\xA9"
                                      "alb",
                                      "Fjord Lines") +
                                  text_item(
                                      "\xA9"
                                      "day",
                                      "2014-06-02T07:00:00Z") +
                                  text_item("\xA9gen", "Folk") + track_item(3, 12) +
                                  text_item(
                                      "\xA9"
                                      "cmt",
                                      "First take") +
                                  atom("covr", data(14, std::string(2000, 'p')));

std::string typical_moov(const std::string& items = kTypicalItems) {
  // The zeroed mvhd offers no usable time scale or duration, so a playing time of two seconds must
  // come from the sound track.
  return atom("moov", atom("mvhd", std::string(100, '\0')) + sound_trak() + udta(items));
}

struct ReadResult {
  bool ok;
  TMP4file reader;
};

// Writes the bytes to a temporary file and reads it with a fresh reader. The directory object is
// gone when the caller looks at the result, so the checks use only what Read stored in the reader.
ReadResult read_bytes(const std::string& bytes) {
  test::TempDir dir;
  test::write_file(dir / "t.m4a", bytes);
  ReadResult r{false, {}};
  r.ok = r.reader.Read(dir / "t.m4a");
  return r;
}

// Two values differ from the stored items: the year is cut from a full timestamp, and the track is
// the 3 of 3/12. `what` names the failing case.
void expect_typical_tags(const TMP4file& r, const std::string& what) {
  EXPECT_EQ(r.Title, "Morning Ferry") << what;
  EXPECT_EQ(r.Artist, "Jonas Ekdahl") << what;
  EXPECT_EQ(r.Album, "Fjord Lines") << what;
  EXPECT_EQ(r.Year, "2014") << what;
  EXPECT_EQ(r.Genre, "Folk") << what;
  EXPECT_EQ(r.Comment, "First take") << what;
  EXPECT_EQ(r.Track, 3) << what;
}

TEST(MP4file, ReadsMoovBeforeAndAfterMdatWithoutLookingIntoMdat) {
  // Media data that looks like a movie with other tags: read, it would win.
  const std::string decoy = atom("moov", udta(text_item("\xA9nam", "Decoy")));
  // Padded to exactly 32000 bytes, which over two seconds is 32000 * 8 / 2 = 128 kbit/s, the same
  // as the average rate in esds.
  const std::string media = decoy + std::string(32000 - decoy.size(), 'm');
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The decoy is 98 bytes long, so the split at byte 100 leaves it whole in the first mdat, ahead
  // of the real moov.
  const Case cases[] = {
      {"moov first", ftyp() + typical_moov() + atom("mdat", media)},
      {"moov last", ftyp() + atom("mdat", media) + typical_moov()},
      {"64-bit mdat size", ftyp() + atom("free", "") + atom64("mdat", media) + typical_moov()},
      {"mdat split in two", ftyp() + atom("mdat", media.substr(0, 100)) + typical_moov() +
                                atom("mdat", media.substr(100))},
  };
  for (const Case& c : cases) {
    const auto [ok, r] = read_bytes(c.bytes);
    ASSERT_TRUE(ok) << c.what;
    EXPECT_TRUE(r.Valid) << c.what;
    EXPECT_EQ(r.FileSizeBytes, static_cast<std::int64_t>(c.bytes.size())) << c.what;
    EXPECT_EQ(r.Codec, "mp4a") << c.what;
    EXPECT_EQ(r.Channels, 2) << c.what;
    EXPECT_EQ(r.SampleRateHz, 44100) << c.what;
    // Duration is in time-scale units; PlayingTime turns it into seconds.
    EXPECT_EQ(r.Duration, 88200u) << c.what;
    EXPECT_DOUBLE_EQ(r.PlayingTime(), 2.0) << c.what;
    EXPECT_EQ(r.EsdsAverageBitrate, 128000u) << c.what;
    EXPECT_EQ(r.EsdsMaxBitrate, 160000u) << c.what;
    // Content only: neither the 8-byte nor the 16-byte header counts, and the 100 and 31900 bytes
    // of the split case are added up.
    EXPECT_EQ(r.MediaDataBytes, 32000) << c.what;
    EXPECT_EQ(r.AverageBitrate(), 128) << c.what;
    expect_typical_tags(r, c.what);
  }
}

TEST(MP4file, FindsTheItemsWithAndWithoutTheMetaVersionBytes) {
  for (bool version : {true, false}) {
    // No mvhd here: the reader has to manage without one.
    const std::string moov = atom("moov", sound_trak() + udta(kTypicalItems, version));
    const auto [ok, r] = read_bytes(ftyp() + moov + atom("mdat", "x"));
    ASSERT_TRUE(ok);
    expect_typical_tags(r, version ? "ISO meta" : "QuickTime meta");
  }
}

TEST(MP4file, TagItemRules) {
  struct Case {
    const char* what;
    std::string items;
    std::string artist, year, genre, title;
    std::int32_t track;
  };
  // 251 bytes, since the last character takes two. A cut at 250 falls in the middle of it, and the
  // expected title shows that the half character left over is dropped as well.
  const std::string long_title = std::string(249, 'x') + "\xC3\xA9";
  // The expected values after the items are artist, year, genre, title and track. A gnre of 18
  // means entry 17, Rock, and 1 means entry 0, Blues. In the last case the track stays 0 because
  // the trkn after the oversized item is no longer reached.
  const Case cases[] = {
      {"album artist stands in for an empty artist",
       text_item("\xA9"
                 "ART",
                 "  ") +
           text_item("aART", "Various"),
       "Various", "", "", "", 0},
      {"artist wins over album artist",
       text_item("aART", "Various") + text_item("\xA9"
                                                "ART",
                                                "Solo"),
       "Solo", "", "", "", 0},
      {"the first item of a name wins",
       text_item("\xA9nam", "First") + text_item("\xA9nam", "Second"), "", "", "", "First", 0},
      {"year: a year alone",
       text_item("\xA9"
                 "day",
                 "1999"),
       "", "1999", "", "", 0},
      {"year: not four digits stays whole",
       text_item("\xA9"
                 "day",
                 "c. 1990"),
       "", "c. 1990", "", "", 0},
      {"gnre holds the ID3v1 genre plus one", atom("gnre", data(0, be16(18))), "", "", "Rock", "",
       0},
      {"gnre as a signed integer item", atom("gnre", data(21, "\x01"s)), "", "", "Blues", "", 0},
      {"gnre 0 and gnre past the list name nothing",
       atom("gnre", data(0, be16(0))) + atom("gnre", data(0, be16(149))), "", "", "", "", 0},
      {"genre text wins over gnre",
       atom("gnre", data(0, be16(18))) + text_item("\xA9gen", "Shoegaze"), "", "", "Shoegaze", "",
       0},
      {"track from trkn", track_item(12, 14), "", "", "", "", 12},
      {"trkn too short", atom("trkn", data(0, be16(0))), "", "", "", "", 0},
      {"UTF-16 text", atom("\xA9nam", data(2, "\0T\0i\0d\0e"s)), "", "", "", "Tide", 0},
      {"text of an unknown type", atom("\xA9nam", data(13, "JFIF")), "", "", "", "", 0},
      {"a data atom without content", atom("\xA9nam", atom("data", "")), "", "", "", "", 0},
      {"a text item without data", atom("\xA9nam", atom("mean", "com.apple.iTunes")), "", "", "",
       "", 0},
      {"250 bytes of a text are looked at", text_item("\xA9nam", long_title), "", "", "",
       std::string(249, 'x'), 0},
      {"an item whose size lies past ilst is read and ends the walk",
       text_item("\xA9nam", "Cut").replace(0, 4, be32(0x7FFFFFFF)) + track_item(4, 4), "", "", "",
       "Cut", 0},
  };
  for (const Case& c : cases) {
    // The sound track is there in every case, so only the items vary.
    const auto [ok, r] = read_bytes(ftyp() + atom("moov", sound_trak() + udta(c.items)));
    ASSERT_TRUE(ok) << c.what;
    EXPECT_EQ(r.Artist, c.artist) << c.what;
    EXPECT_EQ(r.Year, c.year) << c.what;
    EXPECT_EQ(r.Genre, c.genre) << c.what;
    EXPECT_EQ(r.Title, c.title) << c.what;
    EXPECT_EQ(r.Track, c.track) << c.what;
  }
}

TEST(MP4file, StreamValuesComeFromTheFirstSoundTrack) {
  // Placed before the sound track, with a time scale of its own: taking the first track of any
  // kind would give 1000 Hz.
  const std::string chapters = trak("text", mdhd(1000, 2000), atom("text", std::string(40, '\0')));
  // 480000 / 96000 is 5 s. There is no esds, so the bit rate has to be worked out from the media
  // data: 60000 * 8 / 5 = 96 kbit/s.
  const std::string alac = trak("soun", mdhd_v1(96000, 480000),
                                sample_entry("alac", 2, atom("alac", std::string(28, '\0'))));
  // The channel configuration in esds overrides the two channels of the sample entry. The media
  // data would give 240 kbit/s, so the expected 48 proves that esds is preferred.
  const std::string mono_aac =
      trak("soun", mdhd(22050, 44100), sample_entry("mp4a", 2, esds(64000, 48000, 1)));
  // A duration with all bits set means unknown and must count as 0 s. With no rate in esds either,
  // there is nothing to divide by and the bit rate stays 0.
  const std::string no_duration =
      trak("soun", mdhd_v1(44100, ~std::uint64_t{0}), sample_entry("mp4a", 2, esds(0, 0)));
  struct Case {
    const char* what;
    std::string traks;
    std::string codec;
    std::uint16_t channels;
    std::int32_t rate;
    double seconds;
    std::int32_t kbits;
  };
  // 60,000 bytes of media data: 96 kbit/s over five seconds, 480 over one.
  const Case cases[] = {
      {"ALAC after a chapter track, 96 kHz, mdhd version 1", chapters + alac, "alac", 2, 96000, 5.0,
       96},
      {"mono AAC whose sample entry says two channels", mono_aac + alac, "mp4a", 1, 22050, 2.0, 48},
      {"no bit rate in esds, duration unknown", no_duration, "mp4a", 2, 44100, 0.0, 0},
  };
  for (const Case& c : cases) {
    const auto [ok, r] =
        read_bytes(ftyp() + atom("moov", c.traks) + atom("mdat", std::string(60000, 'm')));
    ASSERT_TRUE(ok) << c.what;
    EXPECT_TRUE(r.Valid) << c.what;
    EXPECT_EQ(r.Codec, c.codec) << c.what;
    EXPECT_EQ(r.Channels, c.channels) << c.what;
    EXPECT_EQ(r.SampleRateHz, c.rate) << c.what;
    EXPECT_DOUBLE_EQ(r.PlayingTime(), c.seconds) << c.what;
    EXPECT_EQ(r.AverageBitrate(), c.kbits) << c.what;
  }
  // Without a sound track there are no stream values, but the tags are read.
  const auto [ok, r] = read_bytes(ftyp() + atom("moov", chapters + udta(kTypicalItems)));
  // Read reports that a movie was found, while Valid needs a sound track as well, so the two
  // differ here.
  ASSERT_TRUE(ok);
  EXPECT_FALSE(r.Valid);
  EXPECT_EQ(r.SampleRateHz, 0);
  EXPECT_EQ(r.Codec, "");
  expect_typical_tags(r, "no sound track");
}

TEST(MP4file, BitRateFromEsdsAverageElseMaximumElseMediaData) {
  struct Case {
    // Same order as the parameters of sound_trak: maximum first, then average.
    std::uint32_t max_bitrate, avg_bitrate;
    std::int32_t kbits;
  };
  // 2 s, 40,000 bytes of media data: 160 kbit/s.
  for (const Case c : {Case{192000, 127500, 128}, Case{192499, 0, 192}, Case{0, 0, 160}}) {
    // The rates are rounded, not cut off: 127500 gives 128 and 192499 gives 192. The first case
    // also has a maximum, which must not win over the average.
    const std::string moov = atom("moov", sound_trak(c.max_bitrate, c.avg_bitrate));
    const auto [ok, r] = read_bytes(ftyp() + moov + atom("mdat", std::string(40000, 'm')));
    ASSERT_TRUE(ok);
    EXPECT_EQ(r.AverageBitrate(), c.kbits) << c.max_bitrate << " " << c.avg_bitrate;
  }
}

TEST(MP4file, AtomSizesThatLieEndTheWalkWithoutLosingWhatWasRead) {
  const std::string moov = typical_moov();
  std::string moov_too_long = moov;
  // Only the size field changes, so moov claims 100000 bytes more than the file has while its
  // children keep honest sizes.
  moov_too_long.replace(0, 4, be32(static_cast<std::uint32_t>(moov.size() + 100000)));
  std::string size_below_header = atom("mdat", "xxxx");
  // Overwrites the size with 4, less than the 8 bytes of the header itself. Stepping on by such a
  // size would land inside the same header.
  size_below_header.replace(0, 4, be32(4));
  struct Case {
    const char* what;
    std::string bytes;
    // `ok` is the expected result of Read; `tags` says whether the typical title must have been
    // read.
    bool ok, tags;
    std::int64_t media_data;
  };
  // The cut mdat keeps 10 of its 13 bytes, the header and two of content, hence 2. A 64-bit size
  // of 15 is one short of its 16-byte header. Where the walk ends before moov, no movie is found
  // and Read fails.
  const Case cases[] = {
      {"mdat cut short by the end of the file", ftyp() + moov + atom("mdat", "12345").substr(0, 10),
       true, true, 2},
      {"mdat of size 0 runs to the end of the file", ftyp() + moov + be32(0) + "mdat" + "12345",
       true, true, 5},
      {"moov cut short by the end of the file", ftyp() + moov_too_long, true, true, 0},
      {"an atom smaller than its header ends the walk", ftyp() + size_below_header + moov, false,
       false, 0},
      {"64-bit size below its header", ftyp() + be32(1) + "mdat" + be64(15) + moov, false, false,
       0},
      {"a file that ends inside an atom header", ftyp() + moov + "\0\0"s, true, true, 0},
  };
  for (const Case& c : cases) {
    const auto [ok, r] = read_bytes(c.bytes);
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(r.Title, c.tags ? "Morning Ferry" : "") << c.what;
    EXPECT_EQ(r.MediaDataBytes, c.media_data) << c.what;
  }
}

TEST(MP4file, RefusesFilesWithoutAMovieAndLeavesNothingOfTheFileBefore) {
  // From no bytes at all, over four bytes that are not even a header, to sound atoms without moov
  // and other formats. The case with an mdat checks that its five bytes are not left in
  // MediaDataBytes after the failure.
  const std::string cases[] = {"",
                               "ftyp",
                               ftyp(),
                               ftyp() + atom("mdat", "12345"),
                               "RIFF" + std::string(100, '\0'),
                               "fLaC" + std::string(100, 'x')};
  for (const auto& bytes : cases) {
    test::TempDir dir;
    test::write_file(dir / "good.m4a", ftyp() + typical_moov() + atom("mdat", "x"));
    test::write_file(dir / "bad.m4a", bytes);
    TMP4file r;
    // Fills the fields first; otherwise the zeros and empty strings below would prove nothing
    // about clearing.
    ASSERT_TRUE(r.Read(dir / "good.m4a"));
    EXPECT_FALSE(r.Read(dir / "bad.m4a")) << bytes.size();
    EXPECT_FALSE(r.Valid);
    EXPECT_EQ(r.FileSizeBytes + r.MediaDataBytes + r.SampleRateHz + r.Channels, 0);
    EXPECT_EQ(r.Duration + r.EsdsAverageBitrate + r.EsdsMaxBitrate, 0u);
    // The joined text is empty only if each of the strings is.
    EXPECT_EQ(r.Codec + r.Title + r.Artist + r.Album + r.Year + r.Genre + r.Comment, "");
    EXPECT_EQ(r.Track, 0);
  }
  TMP4file r;
  EXPECT_FALSE(r.Read("/nonexistent/file.m4a"));  // no exception either
}

// An mdat of 5 GB (a sparse file) with moov after it: 64-bit sizes and
// positions all the way.
TEST(MP4file, ReadsMoovBehindAMediaDataAtomBeyondFourGigabytes) {
  test::TempDir dir;
  const std::string path = dir / "big.m4a";
  // More than 2^32 = 4,294,967,296, so a size or position held in 32 bits would wrap.
  const std::uint64_t media = 5'000'000'000ull;
  const std::string head = ftyp() + be32(1) + "mdat" + be64(16 + media);
  test::write_file(path, head);
  // Extends the file to its full length without writing the media data. The header must already be
  // there, and moov has to be appended afterwards to lie behind the gap.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(head.size() + media)), 0);
  const std::string moov =
      atom("moov", trak("soun", mdhd(44100, 44100 * 3600),
                        sample_entry("alac", 2, atom("alac", std::string(28, '\0')))) +
                       udta(kTypicalItems));
  // Append mode puts the write at the new end of the file, past the 5 GB.
  std::FILE* f = std::fopen(path.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fwrite(moov.data(), 1, moov.size(), f);
  std::fclose(f);

  TMP4file r;
  ASSERT_TRUE(r.Read(path));
  // The gap counts as media data although nothing was written there; the 16 header bytes do not.
  EXPECT_EQ(r.MediaDataBytes, static_cast<std::int64_t>(media));
  EXPECT_DOUBLE_EQ(r.PlayingTime(), 3600.0);
  EXPECT_EQ(r.AverageBitrate(), 11111);  // 5e9 bytes * 8 / 3600 s
  expect_typical_tags(r, "5 GB");
}

// The real files: expected values written by tests/fixtures/make_m4a.py.
class MP4Sample : public testing::TestWithParam<std::string> {};

TEST_P(MP4Sample, ReadsWhatMutagenAndFfprobeReport) {
  // The parameter is the path of a JSON file with the expected values, which itself names the
  // sample to read.
  std::ifstream in(GetParam());
  const auto expected = nlohmann::json::parse(in);
  const auto& reader = expected.at("reader");
  TMP4file r;
  ASSERT_TRUE(r.Read(test::source_path("samples/" + expected.at("sample").get<std::string>())));
  EXPECT_TRUE(r.Valid);
  // at() throws when a key is missing, so an incomplete JSON file fails the test instead of
  // passing on a default value.
  const auto& f = reader.at("fields");
  EXPECT_EQ(r.Title, f.at("Title"));
  EXPECT_EQ(r.Artist, f.at("Artist"));
  EXPECT_EQ(r.Album, f.at("Album"));
  EXPECT_EQ(r.Year, f.at("Year"));
  EXPECT_EQ(r.Genre, f.at("Genre"));
  EXPECT_EQ(r.Comment, f.at("Comment"));
  EXPECT_EQ(r.Track, f.at("Track"));
  EXPECT_EQ(r.Codec, f.at("Codec"));
  EXPECT_EQ(r.SampleRateHz, f.at("SampleRateHz"));
  EXPECT_EQ(r.Channels, f.at("Channels"));
  EXPECT_EQ(r.AverageBitrate(), f.at("AverageBitrate"));
  // The two references get different tolerances: the reader's own expected time must match to a
  // microsecond, ffprobe's duration only to within a second.
  EXPECT_NEAR(r.PlayingTime(), reader.at("PlayingTime").get<double>(), 1e-6);
  EXPECT_NEAR(r.PlayingTime(), reader.at("FfprobeDuration").get<double>(), 1.0);
}

// One test for each file found in the directory, so a new sample needs only its JSON file there
// and no change here.
INSTANTIATE_TEST_SUITE_P(Samples, MP4Sample,
                         testing::ValuesIn(test::files_in("tests/fixtures/expected/m4a")),
                         test::stem_case_name);

}  // namespace
}  // namespace kestrune
