#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "formats/AudioHash.h"
#include "support/audio_pairs.h"
#include "support/byte_builders.h"
#include "support/test_support.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::le;
using test::TempDir;
using test::write_file;

// --- Real files: re-tagged, remuxed, re-encoded and cut-short copies --------

using Pair = test::AudioPair;
const nlohmann::json& pairs_table() { return test::audio_pairs_table(); }
std::string pair_file(const std::string& name) { return test::audio_pair_file(name); }
std::vector<Pair> pairs() { return test::audio_pairs(); }

class AudioPair : public testing::TestWithParam<Pair> {};

TEST_P(AudioPair, HashIsEqualExactlyWhenTheAudioIs) {
  const Pair& p = GetParam();
  const auto a = audio_hash(pair_file(p.a));
  const auto b = audio_hash(pair_file(p.b));
  ASSERT_TRUE(a) << p.a;
  ASSERT_TRUE(b) << p.b;
  EXPECT_GT(a->bytes, 0);
  if (p.same) {
    EXPECT_EQ(*a, *b) << p.how << ": " << a->hex() << " " << b->hex();
  } else {
    EXPECT_NE(a->hex(), b->hex()) << p.how;
  }
}

std::string pair_name(const testing::TestParamInfo<Pair>& p) {
  std::string name = fs::path(p.param.b).stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AudioPair, testing::ValuesIn(pairs()), pair_name);

TEST(AudioHash, LengthIsTheAudioBytesFfprobeCountsInEveryPairFile) {
  const auto& files = pairs_table().at("files");
  ASSERT_GT(files.size(), 40u);
  for (const auto& [name, file] : files.items()) {
    const auto expected = file.at("audio_bytes").get<std::int64_t>();
    const auto length = audio_length(pair_file(name));
    const auto hash = audio_hash(pair_file(name));
    ASSERT_TRUE(length && hash) << name;
    EXPECT_EQ(*length, expected) << name;
    EXPECT_EQ(hash->bytes, expected) << name;
  }
}

// The hash of all the bytes tells exactly the byte-identical files of the
// pairs apart, and counts every byte.
TEST(FileHash, IsEqualExactlyWhenTheBytesAre) {
  for (const Pair& p : pairs()) {
    const auto a = file_hash(pair_file(p.a));
    const auto b = file_hash(pair_file(p.b));
    ASSERT_TRUE(a && b) << p.b;
    const std::string bytes_a = test::read_file(pair_file(p.a));
    EXPECT_EQ(a->bytes, static_cast<std::int64_t>(bytes_a.size()));
    EXPECT_EQ(*a == *b, bytes_a == test::read_file(pair_file(p.b))) << p.how;
  }
  TempDir dir;
  write_file(dir / "empty", ""s);
  ASSERT_TRUE(file_hash(dir / "empty"));
  EXPECT_EQ(file_hash(dir / "empty")->bytes, 0);
  EXPECT_FALSE(file_hash(dir / "missing"));
}

// --- The committed samples are distinct recordings -------------------------

TEST(AudioHash, EverySampleHasAudioOfItsOwn) {
  std::map<std::string, std::string> seen;  // hash -> sample
  for (const auto& entry : fs::recursive_directory_iterator(test::source_path("samples"))) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    const auto hash = audio_hash(path);
    ASSERT_TRUE(hash) << path;
    const auto [it, added] = seen.emplace(hash->hex(), path);
    EXPECT_TRUE(added) << path << " has the audio of " << it->second;
  }
  EXPECT_GT(seen.size(), 50u);
}

// --- MPEG frames between any tags ------------------------------------------

// MPEG 1 Layer III, 128 kbit/s, 44100 Hz, stereo, no padding: 417 bytes.
constexpr std::size_t kFrameSize = 417;
const std::string kFrameHeader = "\xFF\xFB\x90\x00"s;

std::string frames(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += kFrameHeader;
    for (std::size_t k = 4; k < kFrameSize; ++k) out += static_cast<char>(rng() & 0xFF);
  }
  return out;
}

// A frame that holds only a Xing (or Info) header: 32 bytes of side
// information, the tag, flags and counts.
std::string header_frame(const std::string& tag) {
  std::string f =
      kFrameHeader + std::string(32, '\0') + tag + "\0\0\0\x03"s + "\0\0\0\x05"s + "\0\0\x20\x00"s;
  f.resize(kFrameSize, '\0');
  return f;
}

std::string id3v2(std::size_t body, char flags = 0) {
  std::string tag = "ID3\x04\x00"s + flags + test::syncsafe32(static_cast<std::uint32_t>(body)) +
                    "TIT2"s + "\0\0\0\x05\0\0"s + "\0Song"s;
  tag.resize(10 + body, '\0');  // padding
  return tag;
}

std::string id3v1() { return "TAG"s + std::string(125, 'x'); }

std::string ape(bool header) {
  const std::string item = le(4, 4) + le(0, 4) + "Title"s + '\0' + "Song"s;
  const auto footer = [&](std::uint32_t flags) {
    return "APETAGEX"s + le(2000, 4) + le(item.size() + 32, 4) + le(1, 4) + le(flags, 4) +
           std::string(8, '\0');
  };
  return (header ? footer(0xA0000000u) : ""s) + item + footer(header ? 0x80000000u : 0);
}

std::string lyrics3() {
  const std::string block = "LYRICSBEGIN"s +
                            "IND00002"
                            "10"s +
                            "LYR00005"
                            "la la"s;
  char size[7];
  std::snprintf(size, sizeof size, "%06zu", block.size());
  return block + size + "LYRICS200";
}

// An ID3v2.4 tag with a footer, as appended at the end of a file.
std::string appended_id3v2() {
  const std::string body = "TIT2"s + "\0\0\0\x05\0\0"s + "\0Song"s;
  const std::string size = "\0\0\0"s + static_cast<char>(body.size());
  return "ID3\x04\x00\x10"s + size + body + "3DI\x04\x00\x10"s + size;
}

std::optional<AudioDigest> hash_bytes(const std::string& bytes) {
  TempDir dir;
  write_file(dir / "a.mp3", bytes);
  const auto length = audio_length(dir / "a.mp3");
  const auto hash = audio_hash(dir / "a.mp3");
  EXPECT_EQ(length.has_value(), hash.has_value());
  if (length && hash) {
    EXPECT_EQ(*length, hash->bytes);
  }
  return hash;
}

TEST(AudioHash, MpegFramesAreTheSameWhateverTagsSurroundThem) {
  const std::string audio = frames(8, 1);
  const auto plain = hash_bytes(audio);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->bytes, static_cast<std::int64_t>(audio.size()));
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"ID3v2 in front", id3v2(300) + audio},
      {"two ID3v2 tags in front", id3v2(100) + id3v2(50) + audio},
      {"bytes between the tag and the first frame", id3v2(100) + std::string(300, '\0') + audio},
      {"an Info frame first", header_frame("Info") + audio},
      {"a Xing frame first, ID3v1 at the end", id3v2(40) + header_frame("Xing") + audio + id3v1()},
      {"APE v2 with header, then ID3v1", audio + ape(true) + id3v1()},
      {"APE v2 without header", audio + ape(false)},
      {"Lyrics3 then ID3v1", audio + lyrics3() + id3v1()},
      // 128 bytes before the Lyrics3 block's end lies the "TAG" of "APETAGEX".
      {"APE, Lyrics3, ID3v1", audio + ape(true) + lyrics3() + id3v1()},
      {"ID3v2 appended with a footer", audio + appended_id3v2()},
  };
  for (const auto& c : cases) {
    const auto hash = hash_bytes(c.file);
    ASSERT_TRUE(hash) << c.name;
    EXPECT_EQ(*hash, *plain) << c.name;
  }
  // A frame that merely begins like one stays audio; other bytes differ.
  EXPECT_NE(hash_bytes(audio.substr(0, audio.size() - 1))->hex(), plain->hex());
  EXPECT_NE(hash_bytes(frames(8, 2))->hex(), plain->hex());
}

TEST(AudioHash, NothingForFilesWithoutKnownAudio) {
  TempDir dir;
  write_file(dir / "notes.mp3", "these are notes, not music\n"s);
  write_file(dir / "empty.ogg", ""s);
  write_file(dir / "tags_only.mp3", id3v2(200) + id3v1());
  write_file(dir / "speex.ogg", "OggS\0\x02"s + std::string(20, '\0') + "\x01\x08"s + "Speex   ");
  for (const char* name : {"notes.mp3", "empty.ogg", "tags_only.mp3", "speex.ogg", "missing.mp3"}) {
    EXPECT_FALSE(audio_hash(dir / name)) << name;
    EXPECT_FALSE(audio_length(dir / name)) << name;
  }
}

// --- ASF payloads in their several forms -----------------------------------

std::string guid(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}
const std::string kHeaderObject = guid({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9,
                                        0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C});
const std::string kFileProperties = guid({0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11, 0x8E,
                                          0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65});
const std::string kStreamProperties = guid({0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11, 0x8E,
                                            0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65});
const std::string kAudioMedia = guid({0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11, 0xA8, 0xFD,
                                      0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B});
const std::string kDataObject = guid({0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9,
                                      0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C});
constexpr std::size_t kPacketSize = 256;

std::string object(const std::string& id, const std::string& content) {
  return id + le(24 + content.size(), 8) + content;
}

// An ASF file whose audio is stream 2 (stream 1 is something else), with
// the given packets, each padded to kPacketSize.
std::string asf(const std::vector<std::string>& packets) {
  const std::string file_properties =
      object(kFileProperties, std::string(16, '\0') + le(0, 8) + le(0, 8) +  // ID, size, date
                                  le(packets.size(), 8) + le(0, 8) + le(0, 8) + le(0, 8) +
                                  le(0, 4) + le(kPacketSize, 4) + le(kPacketSize, 4) + le(0, 4));
  const auto stream = [](const std::string& type, int number) {
    return object(kStreamProperties, type + std::string(16, '\0') + le(0, 8) + le(0, 4) + le(0, 4) +
                                         le(number, 2) + le(0, 4));
  };
  const std::string children =
      file_properties + stream(std::string(16, '\x11'), 1) + stream(kAudioMedia, 2);
  std::string data;
  for (std::string p : packets) {
    p.resize(kPacketSize, '\0');
    data += p;
  }
  return kHeaderObject + le(30 + children.size(), 8) + le(3, 4) + "\x01\x02"s + children +
         kDataObject + le(50 + data.size(), 8) + std::string(16, '\0') + le(packets.size(), 8) +
         "\x01\x01"s + data;
}

// A packet: error correction data (when asked for), length type flags,
// property flags (byte-wide replicated data length, offset, media object
// number and stream number), the padding length that fills the packet, send
// time and duration, then the payloads.
std::string packet(bool multiple, const std::string& payloads, bool error_correction = false) {
  const std::size_t head = (error_correction ? 3 : 0) + 9;
  EXPECT_LE(head + payloads.size(), kPacketSize);
  return (error_correction ? "\x82\x00\x00"s : ""s) +
         static_cast<char>((multiple ? 0x01 : 0x00) | 0x08) + "\x55"s +
         static_cast<char>(kPacketSize - head - payloads.size()) + le(0, 4) + le(0, 2) + payloads;
}

// A plain payload: stream, media object, offset, 8 bytes of replicated data,
// the data's length in a packet of several payloads, the data.
std::string payload(int stream, const std::string& data, bool with_length) {
  return static_cast<char>(0x80 | stream) + "\x01\x00\x08"s + std::string(8, 'r') +
         (with_length ? le(data.size(), 2) : ""s) + data;
}

TEST(AudioHash, AsfPayloadsGiveTheirBytesWhateverTheirForm) {
  const std::string one = std::string(60, 'A'), two = std::string(30, 'B'), three(40, 'C');
  // One media object per packet, single payloads.
  const std::string single = asf({
      packet(false, payload(2, one, false)),
      packet(false, payload(2, two, false), true),
      packet(false, payload(2, three, false)),
  });
  // The same objects in one packet: plain payloads beside another stream's,
  // and two of them as sub-payloads of a compressed payload.
  const std::string other(25, 'X');
  const std::string compressed =
      "\x82\x01\x00\x01"s + "\x05"s +  // stream, object, time, rep 1, delta
      le(2 + two.size() + three.size(), 2) + static_cast<char>(two.size()) + two +
      static_cast<char>(three.size()) + three;
  const std::string multiple =
      asf({packet(true, "\x83"s + payload(2, one, true) + payload(1, other, true) + compressed)});

  TempDir dir;
  write_file(dir / "single.wma", single);
  write_file(dir / "multiple.wma", multiple);
  const auto a = audio_hash(dir / "single.wma");
  const auto b = audio_hash(dir / "multiple.wma");
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(a->bytes, static_cast<std::int64_t>(one.size() + two.size() + three.size()));
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(audio_length(dir / "multiple.wma"), b->bytes);
}

}  // namespace
}  // namespace kestrune
