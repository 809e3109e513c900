#include "sorting/placement.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "platform/paths.h"
#include "platform/text.h"
#include "sorting/destination.h"
#include "sorting/windows_names.h"

namespace kestrune {
namespace {

// The longest name one folder level or file may have on the file systems we
// write to, in bytes.
constexpr std::size_t kMaxNameBytes = 255;

// What one replace step may build. Inserted text is searched by the later
// steps, so values that hold placeholders multiply (an album of 100 "%y" and
// a year of 100 "%g" already give 10,000 genres): a crafted tag could ask for
// gigabytes. Names are cut to 255 bytes per level anyway; this bound lies far
// beyond any text a real pattern and real tags build.
constexpr std::size_t kMaxBuiltBytes = 64 * 1024;

// Replaces every `placeholder` in text by value, scanning left to right;
// inserted text is not searched again by this step. The result stops at
// kMaxBuiltBytes.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  std::string out;
  std::size_t from = 0;
  for (auto pos = text.find(placeholder); pos != std::string::npos && out.size() < kMaxBuiltBytes;
       pos = text.find(placeholder, from)) {
    out.append(text, from, pos - from);
    out += value.substr(0, kMaxBuiltBytes);
    from = pos + placeholder.size();
  }
  if (from == 0) return;
  if (out.size() < kMaxBuiltBytes) out.append(text, from);
  if (out.size() > kMaxBuiltBytes) out.resize(kMaxBuiltBytes);
  text = std::move(out);
}

// One replace-all step per placeholder, in the order given: a later step also
// searches what earlier steps inserted.
std::string fill_pattern(
    std::string text, std::initializer_list<std::pair<std::string_view, std::string_view>> steps) {
  for (const auto& [placeholder, value] : steps) replace_all(text, placeholder, value);
  return text;
}

// The length of the UTF-8 sequence a byte starts (0 for a continuation byte
// or a byte that starts none).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Cuts text to at most max bytes without splitting a UTF-8 character. Only a
// lead byte at most three bytes back can start a character the cut would
// split; stray continuation bytes belong to no character and are cut where
// they stand, so the cut never steps back further.
std::string cut_at_character(std::string_view text, std::size_t max) {
  if (text.size() <= max) return std::string(text);
  std::size_t start = max;
  for (int back = 0;
       back < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++back) {
    --start;
  }
  const std::size_t length = sequence_length(static_cast<unsigned char>(text[start]));
  const std::size_t end = length > 1 && start + length > max ? start : max;
  return std::string(text.substr(0, end));
}

// Whether a name keeps within the limits of the plan's rules.
bool fits(std::string_view name, std::size_t limit, const PlacementPlan& rules) {
  return (!rules.byte_limit || name.size() <= limit) &&
         (!rules.windows_names || utf16_length(name) <= limit);
}

// A name cut to the limits of the plan's rules (keeping a file's extension
// when it is not itself too long), or unchanged when it fits.
std::string fit_length(std::string name, bool keep_extension, const PlacementPlan& rules) {
  if (fits(name, kMaxNameBytes, rules)) return name;
  std::string_view ext = keep_extension ? extension_of(name) : std::string_view{};
  if (!fits(ext, kMaxNameBytes / 2 - 1, rules)) ext = {};
  const std::string ext_copy(ext);
  const std::string_view stem = std::string_view(name).substr(0, name.size() - ext.size());
  name = rules.windows_names
             ? cut_to_fit(stem, rules.byte_limit ? kMaxNameBytes - ext.size() : std::string::npos,
                          kMaxNameUnits - utf16_length(ext))
             : cut_at_character(stem, kMaxNameBytes - ext.size());
  name += ext_copy;
  if (name.empty()) name = "_";
  return name;
}

// One level or file name made safe to create, judged as it will be created:
// an over-long name is shortened first (keeping a file's extension); then a
// name of dots only ("." or "..") would climb, so its dots become '_'; a name
// that shortening left empty becomes "_"; a zero byte, which would end the
// path early, becomes '_'. Under Windows' rules the name is then made one
// that Windows can open (`for_windows` tells whether that changed it), and
// shortened again should that make it too long.
std::string safe_name(std::string name, bool keep_extension, const PlacementPlan& rules,
                      bool& for_windows) {
  name = fit_length(std::move(name), keep_extension, rules);
  if (name.find_first_not_of('.') == std::string::npos) name.assign(name.size(), '_');
  for (char& c : name) {
    if (c == '\0') c = '_';
  }
  if (rules.windows_names) {
    std::string suited = windows_name(name);
    for_windows = suited != name;
    name = std::move(suited);
    if (!fits(name, kMaxNameBytes, rules)) {
      name = windows_name(fit_length(std::move(name), keep_extension, rules));
    }
  }
  return name;
}

// Whether a built name holds a letter or a digit: otherwise it names nothing
// ("  - " from a pattern without values, "_" from a title "?"). Only
// punctuation, spaces and combining marks name nothing; symbols (a title of
// notes, say) and bytes that are not UTF-8 count as names.
bool names_something(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const Utf8Char u = utf8_char_at(name, i);
    if (u.length <= 0) return true;
    i += static_cast<std::size_t>(u.length);
    const char32_t c = u.code;
    if (c < 0x80) {
      if (std::isalnum(static_cast<unsigned char>(c))) return true;
      continue;
    }
    const bool latin1_sign = c <= 0xBF && c != 0xAA && c != 0xB2 && c != 0xB3 && c != 0xB5 &&
                             c != 0xB9 && c != 0xBA && (c < 0xBC || c > 0xBE);
    const bool punctuation =
        latin1_sign || c == 0xD7 || c == 0xF7 || (c >= 0x0300 && c <= 0x036F) ||  // combining marks
        (c >= 0x2000 && c <= 0x206F) ||  // general punctuation, spaces
        (c >= 0x3000 && c <= 0x3004) || (c >= 0x3008 && c <= 0x3020) ||
        (c >= 0xFE10 && c <= 0xFE6F) ||  // vertical and small forms
        (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) ||
        (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65) || c == 0xFEFF;
    if (!punctuation) return true;
  }
  return false;
}

// Splits a built name into levels at the separators a user may have typed
// into a pattern ('/' and, from settings written on Windows, '\'); empty
// levels disappear.
std::vector<std::string> split_levels(const std::string& name) {
  std::vector<std::string> levels;
  std::string current;
  for (const char c : name) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) levels.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) levels.push_back(std::move(current));
  return levels;
}

// A name made safe; notes in the plan when it had to be shortened or changed
// for Windows.
std::string fitted(std::string name, bool keep_extension, PlacementPlan& plan) {
  bool for_windows = false;
  std::string safe = safe_name(name, keep_extension, plan, for_windows);
  if (!fits(name, kMaxNameBytes, plan)) plan.shortened = true;
  if (for_windows) plan.windows_changes.push_back({std::move(name), safe});
  return safe;
}

void append_levels(PlacementPlan& plan, const std::string& name) {
  for (auto& level : split_levels(name))
    plan.levels.push_back(fitted(std::move(level), false, plan));
}

// The level(s) `name()` gives, or the fallback folder when the value that
// would name them is empty.
template <typename Name>
void append_named(PlacementPlan& plan, const std::string& value, const char* fallback, Name name) {
  if (value.empty()) {
    plan.fallbacks.push_back(fallback);
    append_levels(plan, fallback);
  } else {
    append_levels(plan, name());
  }
}

}  // namespace

std::string CleanValue(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
      case '/':
      case ':':
      case '?':
      case '*':
      case '"':
      case '<':
      case '>':
      case '|':
        c = '_';
        break;
      default:
        // No file system can hold a zero byte in a name; control characters
        // go the same way.
        if (b < 32 || b == 127) c = '_';
    }
  }
  return out;
}

std::string BuildAlbumFolderName(const std::string& pattern, const std::string& Artist,
                                 const std::string& Album, const std::string& Year,
                                 const std::string& Genre, const std::string& Bitrate,
                                 const std::string& Comment) {
  return fill_pattern(pattern, {{"%i", Artist},
                                {"%a", Album},
                                {"%y", Year},
                                {"%g", Genre},
                                {"%b", Bitrate},
                                {"%c", Comment}});
}

std::string BuildFileName(const std::string& pattern, const std::string& Artist,
                          const std::string& Title, const std::string& Track,
                          const std::string& Year, const std::string& Album,
                          const std::string& Genre, const std::string& Bitrate,
                          const std::string& Comment) {
  return fill_pattern(pattern, {{"%i", Artist},
                                {"%t", Title},
                                {"%n", Track},
                                {"%y", Year},
                                {"%a", Album},
                                {"%g", Genre},
                                {"%b", Bitrate},
                                {"%c", Comment}});
}

std::vector<std::string> unknown_placeholders(const std::string& pattern, bool file_name,
                                              bool albums) {
  const std::string known = std::string(file_name ? "itnyagbc" : "iyagbc") + (albums ? "Ad" : "");
  std::vector<std::string> unknown;
  for (std::size_t at = pattern.find('%'); at != std::string::npos && at + 1 < pattern.size();
       at = pattern.find('%', at + 1)) {
    const char c = pattern[at + 1];
    if (!std::isalpha(static_cast<unsigned char>(c)) || known.find(c) != std::string::npos) {
      continue;
    }
    std::string placeholder{'%', c};
    if (std::find(unknown.begin(), unknown.end(), placeholder) == unknown.end()) {
      unknown.push_back(std::move(placeholder));
    }
  }
  return unknown;
}

bool uses_album_folder(const SettingsValues& settings) {
  return settings.FolderIndex == kFolderAlbum ||
         (settings.FolderIndex >= kFolderArtist && settings.FolderIndex <= kFolderYear &&
          settings.SubFolderIndex == kSubFolderAlbum);
}

std::string folder_artist(const PlacementValues& v, const SettingsValues& settings) {
  if (!settings.KeepAlbums) return v.Artist;
  const auto various = [&] {
    const std::string name = CleanValue(settings.VariousArtists);
    return name.empty() ? std::string(kVariousArtists) : name;
  };
  if (!v.AlbumArtist.empty()) return v.AlbumArtist;
  if (v.Compilation) return various();
  if (v.album) return v.album->compilation ? various() : v.album->artist;
  return v.Artist;
}

std::string the_last(const std::string& name) {
  if (name.size() < 5 || !equals_ignore_case_ascii(std::string_view(name).substr(0, 4), "the "))
    return name;
  const auto rest = name.find_first_not_of(' ', 4);
  if (rest == std::string::npos) return name;
  return name.substr(rest) + ", " + name.substr(0, 3);
}

PlacementPlan plan_placement(const std::string& source_path, const std::string& destination,
                             const PlacementValues& v, const SettingsValues& settings,
                             DestinationNames names) {
  PlacementPlan plan;
  // Names go below the destination, never beside it: a destination without a
  // trailing separator gets one.
  plan.destination = with_trailing_separator(destination);
  // A Linux file system holds 255 bytes a name; one that Windows reads holds
  // 255 UTF-16 code units, and Windows must be able to open the names.
  plan.byte_limit = names == DestinationNames::Linux;
  plan.windows_names = names == DestinationNames::Windows || settings.WindowsNames;

  // With KeepAlbums, %A (the artist the folder level uses) and %d (the disc)
  // are replaced after the other placeholders; otherwise they stay as typed.
  const std::string artist = folder_artist(v, settings);
  const auto album_placeholders = [&](std::string built) {
    return settings.KeepAlbums ? fill_pattern(std::move(built), {{"%A", artist}, {"%d", v.Disc}})
                               : built;
  };
  const auto album_folder = [&] {
    return album_placeholders(BuildAlbumFolderName(settings.FormatString, v.Artist, v.Album, v.Year,
                                                   v.Genre, v.Bitrate, v.Comment));
  };
  const auto subfolder_step = [&] {
    switch (settings.SubFolderIndex) {
      case kSubFolderAlbum:
        append_named(plan, v.Album, kNoAlbum, album_folder);
        break;
      case kSubFolderYear:
        append_named(plan, v.Year, kNoYear, [&] { return v.Year; });
        break;
      default:
        break;
    }
  };
  const auto named_first_level = [&](const std::string& value, const char* fallback) {
    append_named(plan, value, fallback, [&] { return value; });
    if (!value.empty()) subfolder_step();
  };
  switch (settings.FolderIndex) {
    case kFolderArtist:
      named_first_level(settings.TheLast ? the_last(artist) : artist, kNoArtist);
      break;
    case kFolderAlbum:
      append_named(plan, v.Album, kNoAlbum, album_folder);
      break;
    case kFolderGenre:
      named_first_level(v.Genre, kNoGenre);
      break;
    case kFolderYear:
      named_first_level(v.Year, kNoYear);
      break;
    default:
      break;  // an unknown mode builds no folder
  }

  const std::string_view own_name = file_name_of(source_path);
  std::string name;
  if (settings.ChangeFileName) {
    const std::string_view extension = extension_of(own_name);
    name = album_placeholders(BuildFileName(settings.FormatFileName, v.Artist, v.Title, v.Track,
                                            v.Year, v.Album, v.Genre, v.Bitrate, v.Comment)) +
           std::string(extension);
    // Separators typed into the file-name pattern name folder levels too.
    auto parts = split_levels(name);
    name = parts.empty() ? std::string() : parts.back();
    if (!parts.empty()) parts.pop_back();
    for (auto& level : parts) plan.levels.push_back(fitted(std::move(level), false, plan));
    // A name that names nothing would clash with every other such file and
    // lose the one the file had: it keeps that one instead. A track of 0
    // (what an untagged Ogg or WMA file gives) is no track for this.
    std::string_view stem = name;
    if (stem.ends_with(extension)) stem.remove_suffix(extension.size());
    std::string without_track;
    if (!v.Track.empty() && v.Track.find_first_not_of('0') == std::string::npos) {
      without_track =
          album_placeholders(BuildFileName(settings.FormatFileName, v.Artist, v.Title, "", v.Year,
                                           v.Album, v.Genre, v.Bitrate, v.Comment));
      const auto last = without_track.find_last_of("/\\");
      if (last != std::string::npos) without_track.erase(0, last + 1);
      stem = without_track;
    }
    if (!names_something(stem)) {
      name = std::string(own_name);
      plan.kept_own_name = true;
    }
  } else {
    name = std::string(own_name);
  }
  plan.file_name = name.empty() ? name : fitted(std::move(name), true, plan);
  rebuild_target_path(plan);
  return plan;
}

std::string placed_file_name(const std::string& name, const SettingsValues& settings,
                             DestinationNames names) {
  PlacementPlan rules;
  rules.byte_limit = names == DestinationNames::Linux;
  rules.windows_names = names == DestinationNames::Windows || settings.WindowsNames;
  return fitted(name, true, rules);
}

void rebuild_target_path(PlacementPlan& plan) {
  plan.target_path = plan.destination;
  for (const auto& level : plan.levels) {
    plan.target_path += level;
    plan.target_path += kSeparator;
  }
  plan.target_path += plan.file_name;
}

std::optional<std::string> blocked_level(const PlacementPlan& plan) {
  std::string folder = plan.destination;
  for (const auto& level : plan.levels) {
    folder += level;
    if (!path_exists(folder)) return std::nullopt;  // nothing below exists either
    if (!is_directory(folder)) return folder;
    folder += kSeparator;
  }
  return std::nullopt;
}

namespace {

// A level that could not be made: its path, and why.
struct LevelNotMade {
  std::string path;
  std::string message;
  bool journal = false;  // the journal could not name it first: nothing was tried
};

// Every level is created in turn; the destination itself never is. A name
// that exists already is taken as the folder: whether a file stands there
// instead is looked at only when the placement fails, so that a file that
// goes in costs no more than the folders' creation. With a recorder, a level
// that is not there is named to it before it is made. `created` gets the
// levels made; `took_known` tells whether one was taken from `known`.
std::optional<LevelNotMade> make_levels(const PlacementPlan& plan, KnownFolders* known,
                                        PlacementRecorder* recorder, Destination* found,
                                        std::vector<std::string>& created, bool& took_known) {
  std::string folder = plan.destination;
  for (const auto& level : plan.levels) {
    folder += level;
    if (known && known->contains(folder)) {
      took_known = true;
      folder += kSeparator;
      continue;
    }
    if (recorder && !path_exists(folder) && !recorder->making_folder(folder)) {
      return LevelNotMade{folder, "the run journal cannot be written", true};
    }
    if (const int err = create_directory(folder); err == 0) {
      created.push_back(folder);
      if (found) found->folder_made(folder);
      test_step("folder");
    } else if (err != EEXIST) {
      return LevelNotMade{folder, std::strerror(err)};
    }
    if (known) known->insert(folder);
    folder += kSeparator;
  }
  return std::nullopt;
}

}  // namespace

PlaceResult PlaceFile(const std::string& source_path, const std::string& destination,
                      const PlacementValues& values, const SettingsValues& settings,
                      KnownFolders* known, PlacementRecorder* recorder, Destination* found) {
  PlacementPlan plan = plan_placement(source_path, destination, values, settings,
                                      found ? found->names() : DestinationNames::Linux);
  if (found && settings.MatchExisting) take_existing_spelling(plan, *found);
  PlaceResult result;
  result.target_path = plan.target_path;
  result.below_destination = plan.destination.size();
  result.kept_name = plan.kept_own_name;
  result.audio = values.audio;
  const auto fail = [&](PlaceProblem problem, std::string path, std::string message) {
    result.outcome = PlaceOutcome::Failed;
    result.problem = problem;
    result.problem_path = std::move(path);
    result.message = std::move(message);
    return result;
  };
  if (plan.file_name.empty()) {
    return fail(PlaceProblem::EmptyName, std::string(folder_of(plan.target_path)),
                "the file-name pattern gives an empty name");
  }

  // A level taken as known may have gone meanwhile (removed or replaced by
  // someone else): when anything fails after one was, the levels are checked
  // again by placing the file once more without taking any as known.
  bool took_known = false;
  const auto check_again = [&]() -> std::optional<PlaceResult> {
    if (!took_known) return std::nullopt;
    std::string folder = plan.destination;
    for (const auto& level : plan.levels) {
      folder += level;
      known->erase(folder);
      folder += kSeparator;
    }
    return PlaceFile(source_path, destination, values, settings, known, recorder, found);
  };
  // Whose fault a failure is: a file standing in the place of a folder, or
  // else the problem given.
  const auto explain = [&](PlaceProblem problem, std::string path, std::string message) {
    if (auto blocked = blocked_level(plan)) {
      return fail(PlaceProblem::LevelBlocked, std::move(*blocked), {});
    }
    return fail(problem, std::move(path), std::move(message));
  };

  std::vector<std::string> created;  // levels this placement made
  if (auto failed = make_levels(plan, known, recorder, found, created, took_known)) {
    if (failed->journal) {
      return fail(PlaceProblem::LevelNotMade, std::move(failed->path), std::move(failed->message));
    }
    if (auto again = check_again()) return std::move(*again);
    return explain(PlaceProblem::LevelNotMade, std::move(failed->path), std::move(failed->message));
  }

  const bool copy = settings.CopyFiles;
  TransferOptions options;
  options.recorder = recorder ? recorder->transfer(source_path, plan.target_path, copy) : nullptr;
  options.new_folders = &created;
  const TransferResult t = copy ? copy_no_overwrite(source_path, plan.target_path, options)
                                : move_no_overwrite(source_path, plan.target_path, options);
  if (recorder && !recorder->transferred(t)) {
    // The journal refused the transfer: nothing moved, and the folders made
    // for it go again.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
      if (remove_empty_directory(*it) && known) known->erase(*it);
    }
    return fail(PlaceProblem::TransferFailed, plan.target_path, t.message);
  }
  switch (t.outcome) {
    case TransferOutcome::Done:
      result.outcome = PlaceOutcome::Placed;
      result.source_kept = t.source_kept;
      result.times_not_kept = t.times_not_kept;
      return result;
    case TransferOutcome::TargetExists:
      result.outcome = PlaceOutcome::TargetExists;
      result.problem = PlaceProblem::TargetExists;
      result.problem_path = plan.target_path;
      result.message = t.message;
      return result;
    case TransferOutcome::Failed:
      if (auto again = check_again()) return std::move(*again);
      break;
  }
  // A source that is gone or unreadable, or the target side.
  return is_readable_file(source_path)
             ? explain(PlaceProblem::TransferFailed, plan.target_path, t.message)
             : explain(PlaceProblem::SourceUnreadable, source_path, t.message);
}

}  // namespace kestrune
