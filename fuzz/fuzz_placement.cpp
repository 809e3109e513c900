// Fuzzes plan_placement: random values, patterns, source names, destinations
// and every folder, subfolder, rename and album setting. Whatever they hold, the
// target must lie strictly below the destination: each level and the name
// non-empty, not "." or "..", at most 255 bytes, without a separator or a
// zero byte (which would end the path early).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/paths.h"
#include "sorting/placement.h"
#include "sorting/windows_names.h"

namespace {

// Pieces a text is built from: what makes names climb, vanish, split or
// grow past the limit, beside plain bytes.
std::string text(FuzzedDataProvider& in) {
  // Whole characters of two, three and four bytes stand beside their cut-off beginnings and bytes
  // that cannot start a character, so a name can hold broken UTF-8. The zero byte needs its length
  // given: built from the literal alone, the view would end at the zero and be empty.
  static constexpr std::string_view kPieces[] = {"%i",
                                                 "%a",
                                                 "%y",
                                                 "%g",
                                                 "%b",
                                                 "%c",
                                                 "%t",
                                                 "%n",
                                                 "%A",
                                                 "%d",
                                                 "The ",
                                                 "%",
                                                 "/",
                                                 "\\",
                                                 ".",
                                                 "..",
                                                 "...",
                                                 " ",
                                                 "a",
                                                 "\xc3\xa9",
                                                 "\xe2\x82\xac",
                                                 "\xf0\x9f\x8e\xb5",
                                                 "\x80",
                                                 "\xc3",
                                                 "\xe2\x82",
                                                 "\xf0\x9f",
                                                 "\xff",
                                                 std::string_view("\0", 1),
                                                 "\x01",
                                                 "\n",
                                                 "\x7f"};
  std::string out;
  const int pieces = in.ConsumeIntegralInRange(0, 24);
  // Once the input is used up, the provider returns the lowest value of each range: that would
  // pick case 0 below and append a zero byte for every piece left, so the loop stops instead.
  for (int i = 0; i < pieces && in.remaining_bytes() > 0; ++i) {
    // Both 2 and 3 reach the default, so a single listed piece comes up about as often as the
    // other two cases together.
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        out += static_cast<char>(in.ConsumeIntegral<unsigned char>());
        break;
      case 1: {
        // A long run of one piece: up to 1,000 bytes and more.
        const auto piece =
            kPieces[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kPieces) - 1)];
        const int repeat = in.ConsumeIntegralInRange(1, 1000);
        // The size is tested before each append, so a run stops at most three bytes past 4000, the
        // longest pieces having four.
        for (int r = 0; r < repeat && out.size() < 4000; ++r) out += piece;
        break;
      }
      default:
        out += kPieces[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kPieces) - 1)];
    }
  }
  return out;
}

// Prints the full length but at most the first 300 bytes, in hex because a name may hold zero or
// control bytes, then aborts so that the fuzzer records the input as a crash.
[[noreturn]] void fail(const char* why, const std::string& where) {
  std::fprintf(stderr, "placement escapes: %s (%zu bytes: ", why, where.size());
  for (const char c : where.substr(0, 300))
    std::fprintf(stderr, "%02x", static_cast<unsigned char>(c));
  std::fprintf(stderr, ")\n");
  std::abort();
}

// The rules for one level or file name. The byte limit and the Windows rules are switched by
// separate flags of the plan, and they differ: 200 euro signs are 600 bytes but only 200 UTF-16
// units, so they break the first limit and keep the second.
void check_name(const std::string& name, const kestrune::PlacementPlan& plan) {
  if (name.empty()) fail("empty name", name);
  if (name == "." || name == "..") fail("dot name", name);
  if (plan.byte_limit && name.size() > 255) fail("name over 255 bytes", name);
  if (plan.windows_names) {
    if (kestrune::utf16_length(name) > 255) fail("name over 255 UTF-16 units", name);
    // A name passes only if windows_name leaves it unchanged.
    if (kestrune::windows_name(name) != name) fail("name Windows cannot open", name);
  }
  if (name.find('/') != std::string::npos) fail("separator in a name", name);
  if (name.find('\0') != std::string::npos) fail("zero byte in a name", name);
}

}  // namespace

// The order of the draws below decides which input bytes feed which value, so adding or moving one
// changes what saved inputs stand for.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrune;
  FuzzedDataProvider in(data, size);

  SettingsValues settings;
  settings.FolderIndex = in.ConsumeIntegralInRange(-1, 4);
  settings.SubFolderIndex = in.ConsumeIntegralInRange(-1, 3);
  settings.ChangeFileName = in.ConsumeBool();
  settings.CopyFiles = in.ConsumeBool();
  static constexpr const char* kDestinations[] = {"/dst", "/dst/", "dst", "/", ""};
  const std::string destination = kDestinations[in.ConsumeIntegralInRange(0, 4)];
  static constexpr const char* kSources[] = {"/in/song.mp3", "/in/noext", "/in/..",  "/in/.",
                                             "/in/",         "/in/.mp3",  "song.MP3"};
  // 0 to 6 pick a listed source and 7 builds a random one, so a new entry in kSources needs this
  // range and the test against 7 changed too.
  const int source_choice = in.ConsumeIntegralInRange(0, 7);
  const bool clean = in.ConsumeBool();  // the run cleans values; placement must not rely on it
  const auto names = in.ConsumeBool() ? DestinationNames::Windows : DestinationNames::Linux;
  // Drawn apart from names, so the setting and the destination's kind occur in all four
  // combinations.
  settings.WindowsNames = in.ConsumeBool();

  settings.FormatString = text(in);
  settings.FormatFileName = text(in);
  PlacementValues v;
  // Each field makes its own text call, so one plan can mix empty, very long and broken values.
  for (std::string* value :
       {&v.Artist, &v.Album, &v.Genre, &v.Year, &v.Track, &v.Comment, &v.Bitrate, &v.Title}) {
    *value = clean ? CleanValue(text(in)) : text(in);
  }
  const std::string source =
      source_choice < 7 ? std::string(kSources[source_choice]) : "/in/" + text(in);
  // Albums kept together: what names the artist level and fills %A and %d.
  settings.KeepAlbums = in.ConsumeBool();
  settings.TheLast = in.ConsumeBool();
  settings.VariousArtists = text(in);
  for (std::string* value : {&v.AlbumArtist, &v.Disc}) {
    *value = clean ? CleanValue(text(in)) : text(in);
  }
  v.Compilation = in.ConsumeBool();
  if (in.ConsumeBool()) {
    // Independent of v.Compilation, so the verdict and the file's own flag may contradict each
    // other; without a verdict, album stays unset.
    const bool compilation = in.ConsumeBool();
    v.album = AlbumVerdict{compilation, clean ? CleanValue(text(in)) : text(in)};
  }

  const PlacementPlan plan = plan_placement(source, destination, v, settings, names);

  const std::string dest = with_trailing_separator(destination);
  if (plan.destination != dest) fail("destination changed", plan.destination);
  // This must come before the substr further down, which throws if the target is shorter than
  // dest; a target that short already fails here.
  if (plan.target_path.compare(0, dest.size(), dest) != 0) fail("target outside", plan.target_path);
  // Rebuilds the path from the plan's parts: levels "A" and "B" with the name "c.mp3" give
  // "A/B/c.mp3", which must be exactly what follows the destination. As no level may hold a
  // separator, the target cannot have more or fewer folders than the plan lists.
  std::string below;
  for (const auto& level : plan.levels) {
    check_name(level, plan);
    below += level + "/";
  }
  // An empty name is refused by PlaceFile before anything is written.
  if (!plan.file_name.empty()) check_name(plan.file_name, plan);
  below += plan.file_name;
  if (plan.target_path.substr(dest.size()) != below)
    fail("target is not levels/name", plan.target_path);
  return 0;
}
