// kestrune-cli: the sorting run and the music info record from the command
// line, on the same core as the window.

#include <CLI/CLI.hpp>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kestrune_version.h"
#include "musicinfo/music_info.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "settings/settings.h"
#include "sorting/duplicates.h"
#include "sorting/journal.h"
#include "sorting/sorting_run.h"
#include "sorting/source_collection.h"
#include "sorting/undo.h"

namespace kestrune {
namespace {

constexpr const char* kProgram = "kestrune-cli";

// The indent of -1 keeps an object on one line, which lets a reader split the output at line ends.
// The false leaves letters outside ASCII as UTF-8 and does not escape them. A bad byte is printed
// as U+FFFD.
std::string json_line(const nlohmann::ordered_json& j) {
  // Paths and tag texts come from files; a byte that is not UTF-8 must not stop the output.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The fields in the record's own order, then what Read returned, then the
// album values, added after those. One object
// serves every line: its keys are made once, and each file only puts its
// values into them (texts into the strings already there), which prints the
// same line as a new object would at a fraction of the cost.
class InfoJson {
 public:
  InfoJson() {
    for (const char* key :
         {"FileName", "TagFound", "Artist", "Title", "Album", "Comment", "Year", "Genre", "Track",
          "Bitrate", "SampleRate", "DurationText", "DurationSeconds", "Result", "AlbumArtist",
          "Compilation", "Disc", "DiscTotal"}) {
      j_[key] = nullptr;
    }
    j_["FileName"] = std::string();
    for (const RecordText& t : kRecordTexts) j_[t.name] = std::string();
  }

  const nlohmann::ordered_json& of(const Tmusicinfo& m, bool result) {
    text("FileName") = m.FileName;
    for (const RecordText& t : kRecordTexts) text(t.name) = m.*t.field;
    j_["TagFound"] = m.TagFound;
    j_["DurationSeconds"] = m.DurationSeconds;
    j_["Result"] = result;
    j_["Compilation"] = m.Compilation;
    return j_;
  }

 private:
  // get_ref throws when the value is not a string. A key missing from the constructor's second
  // list would be null and end up there.
  std::string& text(const char* key) { return j_[key].get_ref<std::string&>(); }
  nlohmann::ordered_json j_;
};

// Why a file cannot be opened for reading (missing, a folder, no permission);
// nullopt when it can. A file without tags is no problem.
std::optional<std::string> open_problem(const std::string& path) {
  const auto st = file_status(path);
  if (!st) return std::strerror(errno);
  if (S_ISDIR(st->st_mode)) return "is a folder";
  if (!S_ISREG(st->st_mode)) return "is not a file";
  if (const int err = try_open_for_reading(path)) return std::strerror(err);
  return std::nullopt;
}

// While the files come from the disk, a second thread asks for the ends of
// the next names (advise_ends), so that the disk serves many of them at once
// while `info` reads and prints the files one after the other, in order.
class AdviseAhead {
 public:
  // How many names are looked at ahead of the file being read.
  static constexpr std::size_t kAhead = 32;
  void ask(std::string path) {
    {
      const std::lock_guard lock(mutex_);
      names_.push_back(std::move(path));
    }
    changed_.notify_one();
  }

 private:
  void loop(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [&] { return !names_.empty(); })) {
      const std::string path = std::move(names_.front());
      names_.pop_front();
      lock.unlock();
      advise_ends(path);
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::string> names_;
  // Last: stopped and joined before the rest goes.
  std::jthread thread_{[this](std::stop_token stop) { loop(stop); }};
};

// Prints the values of each file named in files, then of each named in the
// list file (one name a line, "-" for standard input). The list is read as it
// goes (a few names ahead), so a collection of any size takes no more memory
// than one file. Every file gets its line; one that cannot be opened is also
// named on stderr and makes the exit code 1.
int run_info(const std::vector<std::string>& files, const std::string& list_file,
             bool more_formats) {
  Tmusicinfo info;
  info.MoreFormats = more_formats;
  InfoJson line;
  std::string out;
  int rc = 0;
  std::ifstream named;
  std::istream* list = nullptr;  // opened when the names on the command line are done
  bool list_failed = false;
  std::size_t next_file = 0;
  // The next name, from the command line and then from the list.
  const auto next_name = [&](std::string& name) {
    if (next_file < files.size()) {
      name = files[next_file++];
      return true;
    }
    if (list_file.empty() || list_failed) return false;
    if (!list) {
      if (list_file == "-") {
        list = &std::cin;
      } else {
        named.open(list_file, std::ios::binary);
        list_failed = !named;
        if (list_failed) return false;
        list = &named;
      }
    }
    while (std::getline(*list, name)) {
      if (!name.empty()) return true;
    }
    return false;
  };
  std::deque<std::string> ahead;       // the names after the file being read
  std::size_t advised = 0;             // of those, how many the advisor has (from the front)
  std::optional<AdviseAhead> advisor;  // started when the first file comes from the disk
  bool from_disk = false;
  constexpr std::size_t kLookEvery = 4;
  std::size_t read = 0;
  long waits = voluntary_waits();
  // Names typed or piped in one by one are taken one at a time: each gets
  // its line before the next is waited for.
  const auto fill = [&] {
    for (std::string name; ahead.size() < AdviseAhead::kAhead;) {
      if (next_file >= files.size() && list_file == "-" && !ahead.empty()) break;
      if (!next_name(name)) break;
      ahead.push_back(std::move(name));
    }
  };
  for (fill(); !ahead.empty(); fill()) {
    const std::string f = std::move(ahead.front());
    ahead.pop_front();
    if (advised > 0) --advised;
    if (from_disk) {
      if (!advisor) advisor.emplace();
      for (; advised < ahead.size(); ++advised) advisor->ask(ahead[advised]);
    }
    const bool result = info.Read(f);
    // Looked at every few files: a file from the disk puts this thread to
    // sleep about once for each part of it read.
    if (++read % kLookEvery == 0) {
      const long now = voluntary_waits();
      from_disk = now - waits >= 2 * static_cast<long>(kLookEvery);
      waits = now;
    }
    // A file whose branch found its tags has been opened and read; any other
    // may be one that cannot be opened, which is said before its line.
    if (!result) {
      if (const auto problem = open_problem(f)) {
        std::fprintf(stderr, "%s: cannot open %s: %s\n", kProgram, f.c_str(), problem->c_str());
        rc = 1;
      }
    }
    out = json_line(line.of(info, result));
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  if (list_failed) {
    std::cerr << kProgram << ": cannot read the list " << list_file << "\n";
    return 2;
  }
  return rc;
}

// An option that takes one of a few names (any letter case) and stores its
// position in the list; a bad value is named with the values allowed.
CLI::Option* add_choice(CLI::App& app, const std::string& flag, std::optional<int>& position,
                        const std::vector<std::string>& names, const std::string& help) {
  // Joins the names for the help and the error, for example "artist|album|genre|year".
  std::string list;
  for (const auto& n : names) list += (list.empty() ? "" : "|") + n;
  return app
      .add_option_function<std::string>(
          flag,
          [&position, names](const std::string& value) {
            // With the folder names, "Genre" stores 2. The position is captured by reference and
            // must outlive the parsing, while the names are copied into the lambda. An option that
            // is not given leaves it nullopt, which main reads as "keep the setting".
            for (std::size_t i = 0; i < names.size(); ++i) {
              if (equals_ignore_case_ascii(value, names[i])) position = static_cast<int>(i);
            }
          },
          help)
      ->type_name(list)
      ->check(CLI::Validator(
          [names, list](std::string& value) -> std::string {
            for (const auto& n : names) {
              if (equals_ignore_case_ascii(value, n)) return {};
            }
            // CLI11 takes an empty string from a validator as consent and any other as the error
            // text, so a bad value is refused before the function above sees it.
            return "\"" + value + "\" is not one of " + list;
          },
          ""));
}

// Prints and returns; the caller must leave with exit code 2 itself.
void usage_error(const std::string& text) { std::cerr << kProgram << ": " << text << "\n"; }

void warn(const std::string& text) { std::cerr << kProgram << ": warning: " << text << "\n"; }

// What the file already at a target holds, in words.
std::string existing_text(Existing e) {
  switch (e) {
    case Existing::Identical:
      return "already there, identical";
    case Existing::SameAudio:
      return "already there, same recording with other tags";
    case Existing::Different:
      return "a different file of that name is already there";
    case Existing::Unknown:
      break;
  }
  return "a file of that name is already there";
}

// What became of a source that was to go into the duplicates folder.
std::string aside_text(const AsideResult& a) {
  switch (a.state) {
    case AsideState::None:
      break;
    case AsideState::Moved:
      return "; moved into the duplicates folder: " + a.path;
    case AsideState::Taken:
      return "; stays, a file of that name is in the duplicates folder: " + a.path;
    case AsideState::Failed:
      return "; stays, cannot move it into the duplicates folder (" + a.message + "): " + a.path;
  }
  return {};
}

// Why a file was not placed, in words, with the path concerned.
std::string reason_of(const PlaceResult& r, const std::vector<std::string>& paths) {
  const auto with_detail = [&](std::string text) {
    if (!r.message.empty()) text += " (" + r.message + ")";
    return text;
  };
  switch (r.problem) {
    case PlaceProblem::None:
      return {};
    case PlaceProblem::TargetExists: {
      std::string text = "not placed, " + existing_text(r.existing) + ": " + r.problem_path;
      if (r.earlier_row) {
        text += " (placed there in this run from row " + std::to_string(*r.earlier_row + 1) + ", " +
                paths[*r.earlier_row] + ")";
      }
      return text + aside_text(r.aside);
    }
    case PlaceProblem::LevelBlocked:
      return "failed, a file stands where a folder must go: " + r.problem_path;
    case PlaceProblem::LevelNotMade:
      return with_detail("failed, cannot create the folder " + r.problem_path);
    case PlaceProblem::EmptyName:
      return "failed, the file-name pattern gives an empty name in " + r.problem_path;
    case PlaceProblem::SourceUnreadable:
      return with_detail("failed, cannot read the source " + r.problem_path);
    case PlaceProblem::TransferFailed:
      return with_detail("failed, cannot place the file at " + r.problem_path);
  }
  return {};
}

// What a file that is not audio lacks, or why it was not read at all.
std::string no_audio_text(AudioFound a) {
  switch (a) {
    case AudioFound::Yes:
      break;
    case AudioFound::NoReader:
      return "not read: no reader takes files of this ending";
    case AudioFound::NoMpegFrame:
      return "not audio: no MPEG frame";
    case AudioFound::NoOggStream:
      return "not audio: no Ogg stream";
    case AudioFound::NoAsfHeader:
      return "not audio: no ASF header";
    case AudioFound::NoWaveHeader:
      return "not audio: no WAVE header";
    case AudioFound::NoFlacStream:
      return "not audio: no FLAC stream";
    case AudioFound::NoOpusStream:
      return "not audio: no Opus stream";
    case AudioFound::NoMp4Audio:
      return "not audio: no MP4 sound track";
  }
  return {};
}

constexpr const char* kKeptNameText = "keeps its own name: no title to name it";

// What becomes of a companion file or an emptied folder, in words: planned
// by a dry run, or done by a run.
std::string after_text(const PlanNote& n, bool done) {
  const std::string stays = n.text + (done ? ": stayed, " : ": stays, ");
  switch (n.kind) {
    case NoteKind::CompanionGoes:
      return n.text + (done ? ": placed with its album in " : ": goes with its album to ") +
             n.detail;
    case NoteKind::CompanionThere:
      return stays + "a file of that name is already there: " + n.detail;
    case NoteKind::CompanionFailed:
      return stays + "cannot place it with its album (" + n.detail + ")";
    case NoteKind::CompanionsSeveral:
      return stays + "the files of its folder went to several folders";
    case NoteKind::CompanionsNotAll:
      return stays + "not every listed file of its folder was placed";
    case NoteKind::CompanionsMusicLeft:
      return stays + "music files that were not listed stay in its folder";
    case NoteKind::FolderPruned:
      return (done ? "removed the emptied folder " : "the emptied folder goes: ") + n.text;
    default:
      return {};
  }
}

// A note of a plan in words.
std::string note_text(const PlanNote& n, const SortingPlan& plan,
                      const std::vector<std::string>& paths, std::size_t row) {
  const auto other = [&] {
    return n.other_row
               ? "row " + std::to_string(*n.other_row + 1) + " (" + paths[*n.other_row] + ")"
               : std::string("another row");
  };
  switch (n.kind) {
    case NoteKind::SourceUnreadable:
      return "fails: cannot read the source";
    case NoteKind::EmptyName:
      return "fails: the file-name pattern gives an empty name";
    case NoteKind::LevelBlocked:
      return "fails: a file stands where a folder must go: " + n.text;
    case NoteKind::Unwritable:
      return "fails: the destination cannot be written (" + n.text + ")";
    case NoteKind::SameTarget:
      return std::string("clash: same target as ") + other() +
             (plan.rows[row].will_place ? " (this one is placed)" : " (not placed)");
    case NoteKind::CaseClash:
      return "clash: the destination ignores letter case, and the target of " + other() +
             " differs only in case" +
             (plan.rows[row].will_place ? " (this one is placed)" : " (not placed)");
    case NoteKind::TargetExists:
      return "not placed: " + existing_text(n.existing);
    case NoteKind::PutAside:
      return "goes into the duplicates folder (" + existing_text(n.existing) + "): " + n.text;
    case NoteKind::AsideTaken:
      return "stays: a file of that name is in the duplicates folder: " + n.text;
    case NoteKind::SameRecording:
      return "same recording as " + n.text;
    case NoteKind::CaseAlike:
      return "warning: the target differs only in letter case from that of " + other() +
             "; they clash where case is ignored";
    case NoteKind::FormAlike:
      return "warning: the target looks the same as that of " + other() +
             " (different Unicode form)";
    case NoteKind::NameShortened:
      return "warning: a name was shortened to fit";
    case NoteKind::WindowsName:
      return "warning: changed so that Windows can open it: " + n.text + " -> " + n.detail;
    case NoteKind::FolderCaseThere:
      return "warning: a folder differing only in letter case is already there: " + n.text;
    case NoteKind::FolderFormThere:
      return "warning: a folder differing only in Unicode form is already there: " + n.text;
    case NoteKind::LeadsOutside:
      return "warning: " + n.text + " leads outside the destination: " + n.detail;
    case NoteKind::KeptName:
      return std::string("warning: ") + kKeptNameText;
    case NoteKind::NotAudio:
      return "warning: " + no_audio_text(plan.rows[row].audio);
    case NoteKind::Fallback:
      return "fallback folder: " + n.text;
    case NoteKind::FolderUsed:
      return "into the folder already there: " + n.text;
    case NoteKind::CompanionGoes:
    case NoteKind::CompanionThere:
    case NoteKind::CompanionFailed:
    case NoteKind::CompanionsSeveral:
    case NoteKind::CompanionsNotAll:
    case NoteKind::CompanionsMusicLeft:
    case NoteKind::FolderPruned:
      return after_text(n, /*done=*/false);
  }
  return {};
}

// These words are the "outcome" values in the JSON lines of a real run, so changing one changes
// the output format. A dry run has its own set in print_plan and shares target_exists.
const char* outcome_word(PlaceOutcome o) {
  switch (o) {
    case PlaceOutcome::Placed:
      return "placed";
    case PlaceOutcome::TargetExists:
      return "target_exists";
    case PlaceOutcome::Failed:
      break;
  }
  return "failed";
}

void print_line(std::FILE* to, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), to);
  std::fputc('\n', to);
}

// A target already there: what the file there holds ("identical",
// "same_audio", "different", null when it could not be read), and where the
// source goes in the duplicates folder.
void add_existing_json(nlohmann::ordered_json& j, bool exists, Existing existing,
                       const std::string& aside) {
  if (!exists) return;
  const char* word = existing_word(existing);
  j["existing"] = word ? nlohmann::ordered_json(word) : nlohmann::ordered_json(nullptr);
  if (!aside.empty()) j["aside"] = aside;
}

// One line on stderr: of the targets already there, how many hold what.
void print_existing_summary(const char* what, std::size_t identical, std::size_t same_audio,
                            std::size_t different) {
  if (identical + same_audio + different == 0) return;
  std::fprintf(stderr, "%s: identical: %zu, same recording with other tags: %zu, different: %zu\n",
               what, identical, same_audio, different);
}

enum class Output { Normal, Verbose, Json };

// The command line as a host of the sorting run: rows are the listed paths,
// progress goes to stderr when it is a terminal, every file not placed is
// reported there, outcomes are counted.
class CliHost : public SortingHost {
 public:
  // `roots`: for each row the folder given on the command line it was found
  // in, empty for a file given itself.
  CliHost(std::vector<std::string> paths, std::vector<std::string> roots, Output output)
      : paths_(std::move(paths)),
        roots_(std::move(roots)),
        output_(output),
        tty_(error_output_is_terminal()) {}

  const std::vector<std::string>& paths() const { return paths_; }
  std::size_t row_count() const override { return paths_.size(); }
  std::string row_path(std::size_t row) const override { return paths_[row]; }
  std::string row_root(std::size_t row) const override {
    return row < roots_.size() ? roots_[row] : std::string();
  }
  void set_row_status(std::size_t, const std::string& status) override { status_ = status; }
  void progress_start(std::size_t maximum) override { maximum_ = maximum; }
  void progress_set(std::size_t position) override {
    if (!tty_ || maximum_ == 0) return;
    // Redraw only when the shown percentage changes.
    const auto percent = position * 100 / maximum_;
    if (percent == last_percent_ && position != maximum_) return;
    last_percent_ = percent;
    const int width = 40;
    const auto filled = static_cast<int>(position * width / maximum_);
    std::fprintf(stderr, "\r[%.*s%*s] %3zu%% %zu of %zu", filled,
                 "########################################", width - filled, "", percent, position,
                 maximum_);
    std::fflush(stderr);
    bar_shown_ = true;
  }
  void progress_end() override { end_bar_line(); }
  void row_placed(std::size_t row, const PlaceResult& r) override {
    summary_.add(r);
    const std::string reason = reason_of(r, paths_);
    // What a placed file did not get as asked, each a line on stderr.
    std::vector<std::string> warnings;
    if (r.source_kept) {
      warnings.push_back("placed; its source changed while it was copied, so both are kept");
    }
    if (r.times_not_kept) warnings.push_back("placed; its times could not be kept");
    if (r.outcome == PlaceOutcome::Placed) {
      if (r.audio != AudioFound::Yes) warnings.push_back("placed; " + no_audio_text(r.audio));
      if (r.kept_name) warnings.push_back(std::string("placed; ") + kKeptNameText);
    }
    if (output_ == Output::Json) {
      nlohmann::ordered_json j{{"source", paths_[row]}, {"target", r.target_path},
                               {"status", status_},     {"outcome", outcome_word(r.outcome)},
                               {"reason", reason},      {"path", r.problem_path},
                               {"warnings", warnings}};
      add_existing_json(j, r.outcome == PlaceOutcome::TargetExists, r.existing,
                        r.aside.state == AsideState::Moved ? r.aside.path : std::string());
      print_line(stdout, json_line(j));
    } else if (output_ == Output::Verbose) {
      print_line(stdout, "[" + status_ + "] " + paths_[row] + " -> " + r.target_path + ": " +
                             (r.outcome == PlaceOutcome::Placed ? "placed" : reason));
    }
    if (r.outcome != PlaceOutcome::Placed) {
      end_bar_line();
      print_line(stderr, paths_[row] + ": " + reason);
    }
    for (const auto& w : warnings) {
      end_bar_line();
      print_line(stderr, paths_[row] + ": " + w);
    }
  }

  // Companion files that stayed (or could not be placed) are said on stderr;
  // with --verbose also those placed and the folders removed; with --json
  // one object for the folder.
  void folder_done(const FolderAfter& f) override {
    const std::vector<PlanNote> notes = notes_of(f);
    summary_.add(notes);
    if (output_ == Output::Json) {
      nlohmann::ordered_json companions = nlohmann::ordered_json::array();
      for (const CompanionFile& c : f.companions) {
        companions.push_back({{"source", c.source},
                              {"target", c.target},
                              {"outcome", outcome_word(c.outcome)},
                              {"reason", c.message}});
      }
      const char* stay = f.stay == CompanionsStay::SeveralPlaces  ? "several_places"
                         : f.stay == CompanionsStay::NotAllPlaced ? "not_all_placed"
                         : f.stay == CompanionsStay::MusicLeft    ? "music_left"
                                                                  : "";
      print_line(stdout, json_line({{"folder", f.folder},
                                    {"companions", companions},
                                    {"companions_stay", stay},
                                    {"pruned", f.pruned}}));
    }
    for (const PlanNote& n : notes) {
      const bool stayed = n.kind != NoteKind::CompanionGoes && n.kind != NoteKind::FolderPruned;
      if (output_ == Output::Verbose) print_line(stdout, after_text(n, true));
      if (stayed) {
        end_bar_line();
        print_line(stderr, after_text(n, true));
      }
    }
  }

  // The plan of a dry run, one line (or JSON object) per file, then its summary.
  void print_plan(const SortingPlan& plan) {
    for (std::size_t row = 0; row < plan.rows.size(); ++row) {
      const RowPlan& r = plan.rows[row];
      std::vector<std::string> notes;
      std::string reason;     // the most severe note that is more than information
      std::size_t infos = 0;  // notes of information only, which come last
      for (const PlanNote& n : notes_of(plan, row)) {
        notes.push_back(note_text(n, plan, paths_, row));
        if (severity(n.kind) == NoteSeverity::Info) {
          ++infos;
        } else if (reason.empty()) {
          reason = notes.back();
        }
      }
      if (output_ == Output::Json) {
        // A row that goes aside in a clash finds its target taken by the
        // other row's file; that row has no clash left.
        const bool aside = plan.goes_aside(row);
        const char* outcome = r.failure()                                   ? "failure"
                              : plan.clash(row) && !plan.clash_settled(row) ? "clash"
                              : r.target_exists || aside                    ? "target_exists"
                                                                            : "to_place";
        nlohmann::ordered_json j{
            {"source", paths_[row]}, {"target", r.target_path},    {"status", r.status},
            {"outcome", outcome},    {"will_place", r.will_place}, {"reason", reason},
            {"notes", notes}};
        add_existing_json(j, r.target_exists || r.existing != Existing::Unknown, r.existing,
                          plan.goes_aside(row) ? r.rare().aside_path : std::string());
        if (r.same_recording_as) j["same_recording_as"] = paths_[*r.same_recording_as];
        print_line(stdout, json_line(j));
        continue;
      }
      // Fallback folders are information: counted in the summary, listed per
      // file only when asked to be verbose.
      if (output_ != Output::Verbose) notes.resize(notes.size() - infos);
      std::string line = paths_[row] + " -> " + r.target_path;
      if (output_ == Output::Verbose) line = "[" + r.status + "] " + line;
      for (std::size_t i = 0; i < notes.size(); ++i) line += (i == 0 ? "  [" : "; ") + notes[i];
      if (!notes.empty()) line += "]";
      print_line(stdout, line);
    }
    const PlanSummary s = summarize(plan);
    std::fprintf(stderr,
                 "plan: to place: %zu, already there: %zu, clashes: %zu, failures: %zu, "
                 "warnings: %zu, in fallback folders: %zu\n",
                 s.to_place, s.already_there, s.clashes, s.failures, s.warnings, s.fallbacks);
    print_existing_summary("plan: already there", s.identical, s.same_audio, s.different);
    if (s.to_put_aside) {
      std::fprintf(stderr, "plan: into the duplicates folder: %zu\n", s.to_put_aside);
    }
    if (plan.duplicates_searched) {
      std::fprintf(stderr, "plan: the same recording as an earlier file in the list: %zu\n",
                   s.duplicates);
    }
    if (s.companions || s.pruned) {
      std::fprintf(stderr, "plan: companion files to place: %zu, emptied folders to remove: %zu\n",
                   s.companions, s.pruned);
    }
    if (plan.name_case == NameCase::Insensitive) {
      std::fputs("plan: the destination ignores letter case\n", stderr);
    }
    if (plan.file_system.windows) {
      std::fprintf(stderr, "plan: the destination (%s) is read by Windows: names suit Windows\n",
                   plan.file_system.type.c_str());
    } else if (plan.windows_names) {
      std::fputs("plan: names suit Windows, as asked\n", stderr);
    }
  }

  void print_summary() const {
    std::fprintf(stderr, "placed: %zu, target existed: %zu, failed: %zu", summary_.placed,
                 summary_.target_existed, summary_.failed);
    if (summary_.placed_with_warnings) {
      std::fprintf(stderr, " (placed with warnings: %zu)", summary_.placed_with_warnings);
    }
    if (summary_.companions_placed || summary_.companions_stayed) {
      std::fprintf(stderr, ", companion files placed: %zu, stayed: %zu", summary_.companions_placed,
                   summary_.companions_stayed);
    }
    if (summary_.pruned) std::fprintf(stderr, ", emptied folders removed: %zu", summary_.pruned);
    std::fputc('\n', stderr);
    print_existing_summary("already there", summary_.identical, summary_.same_audio,
                           summary_.different);
    if (summary_.put_aside || summary_.not_put_aside) {
      std::fprintf(stderr, "moved into the duplicates folder: %zu, stayed: %zu\n",
                   summary_.put_aside, summary_.not_put_aside);
    }
  }
  std::size_t failed() const { return summary_.failed; }

 private:
  // A message must not run into the progress bar's line.
  void end_bar_line() {
    // Does nothing while no bar is on the screen, so it can be called before any message, and a
    // second call adds no blank line.
    if (bar_shown_) std::fputc('\n', stderr);
    bar_shown_ = false;
  }

  std::vector<std::string> paths_, roots_;
  Output output_;
  bool tty_;
  bool bar_shown_ = false;
  std::string status_;
  // The start value of 101 is above any percentage, so the first position is drawn even at 0%.
  std::size_t maximum_ = 0, last_percent_ = 101;
  RunSummary summary_;
};

// A dry run prints these words as they stand, and a verbose undo adds ", done", so each must read
// well both ways.
const char* action_word(UndoAction a) {
  switch (a) {
    case UndoAction::None:
      break;
    case UndoAction::MoveBack:
      return "move back";
    case UndoAction::RemoveCopy:
      return "remove copy";
    case UndoAction::Relink:
      return "re-make link";
    case UndoAction::MoveLinkAgain:
      return "place link's file again";
    case UndoAction::CopyAgain:
      return "copy again";
  }
  return "nothing to do";
}

// The journal a command names: a path, or a name in the runs folder.
std::string journal_path(const std::string& named, const std::string& folder) {
  // A bare name that exists in the current folder is taken from there before the runs folder is
  // considered. A name with a separator is used as given even if nothing is there, and reading it
  // then reports the problem.
  if (named.find(kSeparator) != std::string::npos || path_exists(named)) return named;
  return with_trailing_separator(folder) + named;
}

// Lists the journals, newest first.
int run_runs(const std::string& folder) {
  const auto runs = list_runs(folder);
  if (runs.empty()) {
    std::fprintf(stderr, "no run journals in %s\n", folder.c_str());
    return 0;
  }
  for (const auto& r : runs) {
    std::string line = r.name;
    if (!r.readable) {
      print_line(stdout, line + "  (unreadable: " + r.problem + ")");
      continue;
    }
    line += "  " + r.header.time + "  " + r.header.mode;
    if (r.header.mode == "undo") line += " of " + r.header.undoes;
    line += "  " + r.header.destination;
    line += "  done: " + std::to_string(r.done) +
            ", target existed: " + std::to_string(r.target_existed) +
            ", failed: " + std::to_string(r.failed) +
            ", interrupted: " + std::to_string(r.interrupted);
    if (r.busy) {
      line += "  still going";
    } else if (r.header.mode == "undo" && !r.ended) {
      line += "  stopped part way";
    }
    if (!r.undone_by.empty()) line += "  undone by " + r.undone_by;
    if (!r.partly_undone_by.empty()) line += "  partly undone by " + r.partly_undone_by;
    print_line(stdout, line);
  }
  return 0;
}

// Takes a run back; with dry_run says what it would do.
int run_undo(const std::string& named, const std::string& folder, bool dry_run, bool verbose,
             const std::string& destination_now) {
  std::string path;
  if (named.empty()) {
    const UndoChoice latest = latest_undoable(folder);
    switch (latest.kind) {
      case UndoChoice::Kind::Nothing:
        std::fprintf(stderr, "%s: nothing to undo: no run in %s that has not been undone\n",
                     kProgram, folder.c_str());
        return 0;
      case UndoChoice::Kind::Busy:
        // Never an older run instead: the user meant the latest.
        std::fprintf(stderr,
                     "%s: nothing undone: the latest %s is still going (%s); undo it when it "
                     "has ended\n",
                     kProgram, latest.run.header.mode == "undo" ? "undo" : "run",
                     latest.run.name.c_str());
        return 1;
      case UndoChoice::Kind::Run:
        break;
    }
    path = latest.run.path;
    if (latest.resumes && !dry_run) {
      std::fprintf(stderr, "finishing the undo of %s that stopped part way (%s)\n",
                   latest.run.name.c_str(), latest.run.partly_undone_by.c_str());
    }
  } else {
    path = journal_path(named, folder);
    if (!path_exists(path)) {
      usage_error("no such run journal: " + named);
      return 2;
    }
  }
  UndoReport report;
  try {
    const auto progress = [&](const UndoItem& item, std::size_t, std::size_t) {
      const JournalEntry& e = item.entry;
      const bool act = item.outcome == UndoOutcome::Undone;
      if (dry_run && act) {
        print_line(stdout, e.target + " -> " + e.source + "  [" + action_word(item.action) + "]");
      } else if (verbose) {
        print_line(stdout, e.target + " -> " + e.source + ": " +
                               (act ? std::string(action_word(item.action)) + ", done"
                                    : item.reason + " (" + item.path + ")"));
      }
      if (item.outcome == UndoOutcome::NotUndone || item.outcome == UndoOutcome::Failed) {
        print_line(stderr, e.source + ": " +
                               (item.outcome == UndoOutcome::Failed ? "failed, " : "not undone, ") +
                               item.reason + ": " + item.path);
      }
    };
    report = undo_run(path, folder, dry_run, progress, destination_now);
  } catch (const JournalBusy& e) {
    std::fprintf(stderr, "%s: nothing undone: %s\n", kProgram, e.what());
    return 1;
  } catch (const JournalError& e) {
    std::fprintf(stderr, "%s: cannot undo: %s\n", kProgram, e.what());
    return 1;
  }
  const auto undone = [&](UndoAction a) { return report.count(a, UndoOutcome::Undone); };
  std::fprintf(stderr,
               "%s%s: moved back: %zu, copies removed: %zu, links re-made: %zu, placed again: "
               "%zu, nothing to do: %zu, not undone: %zu, failed: %zu",
               dry_run ? "would undo " : "undone ", std::string(file_name_of(path)).c_str(),
               undone(UndoAction::MoveBack), undone(UndoAction::RemoveCopy),
               undone(UndoAction::Relink),
               undone(UndoAction::MoveLinkAgain) + undone(UndoAction::CopyAgain),
               report.count(UndoOutcome::NothingToDo), report.count(UndoOutcome::NotUndone),
               report.count(UndoOutcome::Failed));
  if (!dry_run) std::fprintf(stderr, ", folders removed: %zu", report.folders_removed);
  if (report.folders_restored) {
    std::fprintf(stderr, ", emptied folders %s: %zu", dry_run ? "to make again" : "made again",
                 report.folders_restored);
  }
  if (report.leftovers_removed) {
    std::fprintf(stderr, ", %s left half made: %zu", dry_run ? "to remove" : "removed",
                 report.leftovers_removed);
  }
  std::fputc('\n', stderr);
  if (!report.journal_error.empty()) {
    std::fprintf(stderr, "%s: the undo stopped: its journal cannot be written: %s\n", kProgram,
                 report.journal_error.c_str());
  }
  if (!dry_run && !report.complete) {
    std::fprintf(stderr, "%s: the run is only partly undone; run \"%s undo\" again to finish it\n",
                 kProgram, kProgram);
  }
  if (!report.own_journal.empty()) {
    std::fprintf(stderr, "journal of this undo: %s\n", report.own_journal.c_str());
  }
  return report.count(UndoOutcome::Failed) > 0 || !report.journal_error.empty() ? 1 : 0;
}

// The files named and those found in the folders named, as `sort` lists them.
std::vector<std::string> listed_files(const std::vector<std::string>& sources, bool more_formats) {
  std::vector<std::string> paths;
  for (const auto& s : sources) {
    if (is_directory(s)) {
      ScanFolder(scan_mask_for(s), paths, more_formats);
    } else {
      paths.push_back(s);
    }
  }
  return paths;
}

// Prints the groups of listed files that hold one recording, the first of
// each and then the others with how they are the same; changes nothing.
int run_duplicates(const std::vector<std::string>& sources, bool json, bool more_formats) {
  for (const auto& s : sources) {
    if (!path_exists(s)) {
      usage_error("the source " + s + " does not exist");
      return 2;
    }
  }
  const std::vector<std::string> paths = listed_files(sources, more_formats);
  const bool tty = error_output_is_terminal();
  const DuplicateSearch found = find_duplicates(paths, [&](std::size_t done, std::size_t total) {
    if (tty && (done == total || done % 64 == 0)) {
      std::fprintf(stderr, "\rcomparing: %zu of %zu", done, total);
      if (done == total) std::fputc('\n', stderr);
    }
    return true;
  });
  std::size_t identical = 0, same_audio = 0;
  for (const DuplicateGroup& g : found.groups) {
    if (json) {
      nlohmann::ordered_json files = nlohmann::ordered_json::array();
      for (const DuplicateMember& m : g.members) {
        files.push_back({{"path", paths[m.index]},
                         {"same", m.same == Existing::Unknown ? "first" : existing_word(m.same)}});
      }
      nlohmann::ordered_json line{{"files", files}};
      line["audio_hash"] = g.audio_hash.empty() ? nlohmann::ordered_json(nullptr)
                                                : nlohmann::ordered_json(g.audio_hash);
      line["audio_bytes"] = g.audio_bytes;
      print_line(stdout, json_line(line));
    } else {
      print_line(stdout, paths[g.members.front().index]);
    }
    for (std::size_t i = 1; i < g.members.size(); ++i) {
      const DuplicateMember& m = g.members[i];
      (m.same == Existing::Identical ? identical : same_audio) += 1;
      if (!json) {
        print_line(stdout, std::string(m.same == Existing::Identical
                                           ? "  identical: "
                                           : "  same recording with other tags: ") +
                               paths[m.index]);
      }
    }
  }
  for (const std::size_t i : found.unreadable) {
    print_line(stderr, paths[i] + ": cannot read it");
  }
  std::fprintf(stderr,
               "duplicates: groups: %zu, the same recording as an earlier file: %zu (identical: "
               "%zu, same recording with other tags: %zu), files compared: %zu\n",
               found.groups.size(), identical + same_audio, identical, same_audio, found.files);
  return found.unreadable.empty() ? 0 : 1;
}

// The options that keep albums together and deal with what a move leaves
// behind; each given one turns its setting on.
struct AlbumOptions {
  bool album_artist = false, the_last = false, prune = false, companions = false;
  std::optional<std::string> various, companion_names;
};

void add_album_options(CLI::App& sort, AlbumOptions& o) {
  sort.add_flag("--album-artist", o.album_artist,
                "Keep albums together: the artist folder is the album artist, the Various Artists "
                "name for a compilation, else the artist of most files of the album (its files "
                "in one folder with one album text); %A and %d work in the patterns (default: "
                "KeepAlbums of --settings, else off)");
  sort.add_option("--various-artists", o.various,
                  "The artist folder of compilations with --album-artist (default \"" +
                      std::string(kVariousArtists) + "\")")
      ->type_name("NAME");
  sort.add_flag("--the-last", o.the_last,
                "Put a leading \"The\" last in artist folders: \"Beatles, The\" (default: "
                "TheLast of --settings, else off)");
  sort.add_flag("--prune-sources", o.prune,
                "After a move, remove the source folders it left empty, up to the folder given "
                "(default: PruneSources of --settings, else off)");
  sort.add_flag("--companions", o.companions,
                "Place companion files (cover art, cue sheets, logs) with their album when every "
                "listed file of their folder went into one folder (default: Companions of "
                "--settings, else off)");
  sort.add_option("--companion-names", o.companion_names,
                  "The companion files' names, patterns separated by blanks (default \"" +
                      SettingsValues().CompanionNames + "\")")
      ->type_name("PATTERNS");
}

void apply_album_options(const AlbumOptions& o, SettingsValues& settings) {
  if (o.album_artist) settings.KeepAlbums = true;
  if (o.various) settings.VariousArtists = *o.various;
  if (o.the_last) settings.TheLast = true;
  if (o.prune) settings.PruneSources = true;
  if (o.companions) settings.Companions = true;
  if (o.companion_names) settings.CompanionNames = *o.companion_names;
}

void warn_unused_album_options(const AlbumOptions& o, const SettingsValues& settings) {
  if (o.various && !settings.KeepAlbums) {
    warn("--various-artists is not used: albums are not kept together (add --album-artist)");
  }
  if (o.prune && settings.CopyFiles) {
    warn("--prune-sources is not used: a copy leaves its source folders full (add --move)");
  }
  if (o.companion_names && !settings.Companions) {
    warn("--companion-names is not used: companion files stay (add --companions)");
  }
}

// For tests that must stop this process at a given step of a transfer or an
// undo: KESTRUNE_TEST_STOP_AT=STEP:N stops it (SIGSTOP) the Nth time it
// reaches STEP, so that a test can act or kill it exactly there.
void stop_at_test_step() {
  const char* spec = std::getenv("KESTRUNE_TEST_STOP_AT");
  if (!spec || !*spec) return;
  const std::string text(spec);
  const auto colon = text.rfind(':');
  const std::string step = text.substr(0, colon);
  const long count =
      colon == std::string::npos ? 1 : std::strtol(text.c_str() + colon + 1, nullptr, 10);
  set_test_step_hook([step, count, seen = 0L](std::string_view at) mutable {
    if (at == step && ++seen == count) stop_this_process();
  });
}

struct InfoOptions {
  std::vector<std::string> files;
  std::string list;
  bool more_formats = false;
};

CLI::App* add_info(CLI::App& app, InfoOptions& o) {
  auto* info =
      app.add_subcommand("info", "Print the values read from each file, one JSON object a line.");
  info->add_option("FILE", o.files, "Music files");
  info->add_option("--files-from", o.list,
                   "Also read the files named in this list, one a line (\"-\": standard input)");
  info->add_flag("--more-formats", o.more_formats, "Also read FLAC, Opus and M4A files");
  return info;
}

int run_info(const InfoOptions& o) {
  if (o.files.empty() && o.list.empty()) {
    usage_error("info: name at least one FILE or --files-from LIST");
    return 2;
  }
  return run_info(o.files, o.list, o.more_formats);
}

struct SortOptions {
  std::string dest, settings_file;
  std::vector<std::string> sources;
  bool more_formats = false, windows_names = false, match_existing = false;
  bool dry_run = false, move = false, copy = false, rename = false, keep_names = false;
  bool verbose = false, json = false, no_journal = false, find_duplicates = false;
  std::string duplicates_to;
  std::optional<int> folder_mode, subfolder_mode;
  std::optional<std::string> album_format, name_format;
  AlbumOptions albums;
};

CLI::App* add_sort(CLI::App& app, SortOptions& o) {
  static const std::vector<std::string> folder_modes{"artist", "album", "genre", "year"};
  static const std::vector<std::string> subfolder_modes{"album", "year", "none"};
  auto* sort = app.add_subcommand(
      "sort", "Copy or move music files into a folder tree built from their tags.");
  sort->add_option("--dest", o.dest,
                   "Destination folder, which must exist (default: Dest_Path of --settings)");
  sort->add_option("SOURCE", o.sources,
                   "Music files, and folders to scan for MP3, Ogg and WMA files")
      ->required();
  sort->add_flag("--more-formats", o.more_formats,
                 "Also scan folders for FLAC, Opus and M4A files and read them (default: "
                 "MoreFormats of --settings, else off)");
  sort->add_option("--settings", o.settings_file,
                   "Take the defaults from this settings file (the window's INI file)");
  sort->add_flag("--windows-names", o.windows_names,
                 "Make names Windows can open on any destination (always done on file systems "
                 "Windows reads: FAT, exFAT, NTFS, SMB; default: WindowsNames of --settings)");
  sort->add_flag("--match-existing", o.match_existing,
                 "Use the spelling of folders already there: a folder level that differs only in "
                 "letter case or Unicode form from one in the destination goes into that one "
                 "(default: MatchExisting of --settings, else off)");
  add_album_options(*sort, o.albums);
  add_choice(*sort, "--folder", o.folder_mode, folder_modes, "First folder level (default artist)");
  add_choice(*sort, "--subfolder", o.subfolder_mode, subfolder_modes,
             "Second level below an artist, genre or year folder (default year)");
  sort->add_option("--album-format", o.album_format, "Album folder pattern (default \"%y - %a\")");
  auto* rename_flag =
      sort->add_flag("--rename", o.rename, "Name the files from the file-name pattern");
  sort->add_flag("--keep-names", o.keep_names, "Keep the files' own names (the default)")
      ->excludes(rename_flag);
  sort->add_option("--name-format", o.name_format, "File-name pattern (default \"%n %a - %t\")");
  auto* move_flag = sort->add_flag("--move", o.move, "Move the files instead of copying them");
  sort->add_flag("--copy", o.copy, "Copy the files, the sources stay (the default)")
      ->excludes(move_flag);
  auto* dry_run_flag = sort->add_flag(
      "--dry-run", o.dry_run,
      "Print each planned target with its clashes and warnings; change nothing. Exits "
      "1 when the plan has clashes or failures");
  sort->add_flag("--find-duplicates", o.find_duplicates,
                 "With --dry-run: mark every listed file that holds the same recording (the same "
                 "bytes, or the same audio with other tags) as an earlier one (default: "
                 "FindDuplicates of --settings, else off)")
      ->needs(dry_run_flag);
  sort->add_option("--duplicates-to", o.duplicates_to,
                   "With --move: a file whose target already holds the same recording is moved "
                   "into this folder, keeping its path below the source folder given; a "
                   "different file of that name stays (default: DuplicatesFolder of --settings "
                   "when MoveDuplicates is on)")
      ->type_name("DIR");
  auto* verbose_flag =
      sort->add_flag("--verbose", o.verbose, "Print every file with its status word and target");
  sort->add_flag("--json", o.json,
                 "Print one JSON object per file (source, target, status, outcome, reason; for a "
                 "target already there also existing and aside)")
      ->excludes(verbose_flag);
  sort->add_flag("--no-journal", o.no_journal,
                 "Keep no journal of the run, so that it cannot be undone (for when the journal "
                 "cannot be written)");
  sort->footer(
      "Placeholders: %i artist, %a album, %y year, %g genre, %b bit rate, %c comment; in file\n"
      "names also %t title and %n track. With --album-artist also %A, the artist the folder\n"
      "level uses, and %d, the disc number.");
  return sort;
}

// The settings of a sort: the settings file's, then the options given. False
// (said as a usage error) when the settings file cannot be read.
bool sort_settings(SortOptions& o, SettingsValues& settings) {
  if (!o.settings_file.empty()) {
    if (is_directory(o.settings_file)) {
      usage_error("the settings file " + o.settings_file + " is a folder");
      return false;
    }
    if (const int err = read_permission(o.settings_file)) {
      usage_error("cannot read the settings file " + o.settings_file + ": " + std::strerror(err));
      return false;
    }
    settings = LoadSettings(o.settings_file);
    if (o.dest.empty()) o.dest = settings.Dest_Path;
  }
  if (o.folder_mode) settings.FolderIndex = *o.folder_mode;
  if (o.subfolder_mode) settings.SubFolderIndex = *o.subfolder_mode;
  if (o.album_format) settings.FormatString = *o.album_format;
  if (o.name_format) settings.FormatFileName = *o.name_format;
  if (o.rename) settings.ChangeFileName = true;
  if (o.keep_names) settings.ChangeFileName = false;
  if (o.move) settings.CopyFiles = false;
  if (o.copy) settings.CopyFiles = true;
  if (o.more_formats) settings.MoreFormats = true;
  if (o.windows_names) settings.WindowsNames = true;
  if (o.match_existing) settings.MatchExisting = true;
  if (o.find_duplicates) settings.FindDuplicates = true;
  // --find-duplicates is for a dry run; a run places what it finds.
  if (!o.dry_run) settings.FindDuplicates = false;
  apply_album_options(o.albums, settings);
  return true;
}

// The destination and the sources exist; options that do nothing with these
// settings are warned about. False (said as a usage error) when one is missing.
bool check_sort_places(const SortOptions& o, const SettingsValues& settings) {
  if (o.dest.empty()) {
    usage_error("no destination: give --dest DIR (or a --settings file with Dest_Path)");
    return false;
  }
  if (const auto problem = destination_problem(o.dest)) {
    usage_error(*problem);
    return false;
  }
  for (const auto& s : o.sources) {
    if (!path_exists(s)) {
      usage_error("the source " + s + " does not exist");
      return false;
    }
  }
  if (o.name_format && !settings.ChangeFileName) {
    warn("--name-format is not used: the files keep their names (add --rename)");
  }
  if (o.album_format && !uses_album_folder(settings)) {
    warn(
        "--album-format is not used: no album folder is made (use --folder album, or "
        "--subfolder album)");
  }
  warn_unused_album_options(o.albums, settings);
  return true;
}

// Where a move puts files whose targets hold the same recording, if anywhere.
// False (said as a usage error) when that cannot be.
bool duplicates_aside(SortOptions& o, const SettingsValues& settings,
                      const std::vector<std::string>& listed_folders,
                      std::optional<DuplicatesAside>& aside) {
  if (!o.duplicates_to.empty() && settings.CopyFiles) {
    usage_error("--duplicates-to puts files aside in a move only (add --move)");
    return false;
  }
  if (o.duplicates_to.empty() && settings.MoveDuplicates && !settings.CopyFiles) {
    o.duplicates_to = settings.DuplicatesFolder;
  }
  if (!o.duplicates_to.empty()) {
    if (!is_directory(o.duplicates_to)) {
      usage_error("the duplicates folder " + o.duplicates_to + " is not a folder");
      return false;
    }
    aside.emplace(o.duplicates_to, listed_folders);
  }
  return true;
}

// The plan printed, with the patterns' unknown placeholders warned about.
int print_dry_run(CliHost& host, Tmusicinfo& music_info, const std::string& dest,
                  const SettingsValues& settings, const DuplicatesAside* aside) {
  const SortingPlan plan = plan_sorting(host, music_info, dest, settings, aside);
  host.print_plan(plan);
  // Used as written all the same, but most likely a typing slip.
  const auto unknown = [&](const char* which, const std::string& pattern, bool file_name) {
    for (const auto& p : unknown_placeholders(pattern, file_name, settings.KeepAlbums)) {
      std::fprintf(stderr, "plan: warning: the %s pattern holds %s, which stands for no value\n",
                   which, p.c_str());
    }
  };
  if (uses_album_folder(settings)) unknown("album folder", settings.FormatString, false);
  if (settings.ChangeFileName) unknown("file-name", settings.FormatFileName, true);
  return summarize(plan).blocking() ? 1 : 0;
}

int run_sort(SortOptions& o) {
  // Every usage problem is found before anything is touched.
  SettingsValues settings;
  if (!sort_settings(o, settings) || !check_sort_places(o, settings)) return 2;
  // The sources as given: folders whole, files by their folder.
  std::vector<std::string> given;
  for (const auto& s : o.sources) {
    given.push_back(is_directory(s) ? with_trailing_separator(s) : s);
  }
  const std::vector<std::string> listed_folders = source_folders(given);
  std::optional<DuplicatesAside> aside;
  if (!duplicates_aside(o, settings, listed_folders, aside)) return 2;

  // Each folder given is the root of the files found in it: pruning stops there.
  std::vector<std::string> paths, roots;
  for (const auto& s : o.sources) {
    if (is_directory(s)) {
      ScanFolder(scan_mask_for(s), paths, settings.MoreFormats);
      roots.resize(paths.size(), s);
    } else {
      paths.push_back(s);
      roots.emplace_back();
    }
  }
  CliHost host(std::move(paths), std::move(roots),
               o.json      ? Output::Json
               : o.verbose ? Output::Verbose
                           : Output::Normal);
  Tmusicinfo music_info;
  music_info.MoreFormats = settings.MoreFormats;
  if (o.dry_run)
    return print_dry_run(host, music_info, o.dest, settings, aside ? &*aside : nullptr);

  // A destination nothing can be written to would fail every file alike: said
  // once, and nothing is tried.
  if (const auto unwritable = destination_unwritable(o.dest)) {
    std::fprintf(stderr, "%s: the destination %s cannot be written (%s). Nothing was done.\n",
                 kProgram, o.dest.c_str(), unwritable->c_str());
    return 1;
  }
  // A run that changes the disk keeps its journal, so that it can be undone;
  // without one it goes ahead only when asked to.
  std::optional<RunJournal> journal;
  if (!o.no_journal) {
    try {
      journal.emplace(default_runs_folder(), o.dest, settings, listed_folders,
                      aside ? aside->folder : std::string());
    } catch (const JournalError& e) {
      std::fprintf(stderr,
                   "%s: undo will not be possible for this run: the journal cannot be written "
                   "(%s). Nothing was done; give --no-journal to sort without undo.\n",
                   kProgram, e.what());
      return 1;
    }
  }
  run_sorting_journaled(host, music_info, o.dest, settings, journal ? &*journal : nullptr,
                        aside ? &*aside : nullptr);
  host.print_summary();
  if (journal && journal->broken()) {
    std::fprintf(stderr, "%s: the run stopped, its journal cannot be written: %s\n", kProgram,
                 journal->error().c_str());
    return 1;
  }
  return host.failed() > 0 ? 1 : 0;
}

struct UndoOptions {
  std::string journal, destination;
  bool dry_run = false, verbose = false;
};

CLI::App* add_undo(CLI::App& app, UndoOptions& o) {
  auto* undo = app.add_subcommand(
      "undo", "Take a run back from its journal: moved files go back, copies are removed.");
  undo->add_option("JOURNAL", o.journal,
                   "The run's journal, a path or a name from `runs` (default: the latest run "
                   "that has not been undone)");
  undo->add_flag("--dry-run", o.dry_run, "Print what would be taken back; change nothing");
  undo->add_flag("--verbose", o.verbose, "Print every file of the run with what became of it");
  undo->add_option("--destination", o.destination,
                   "Where the run's destination is mounted now, when that is another place than "
                   "the run's (a disk plugged in again elsewhere)");
  undo->footer(
      "Journals are kept in $XDG_STATE_HOME/kestrune/runs (default "
      "~/.local/state/kestrune/runs), the last 50 runs.");
  return undo;
}

int run_undo(const UndoOptions& o) {
  if (!o.destination.empty() && !is_directory(o.destination)) {
    usage_error("the destination " + o.destination + " is not a folder");
    return 2;
  }
  return run_undo(o.journal, default_runs_folder(), o.dry_run, o.verbose, o.destination);
}

struct DuplicatesOptions {
  std::vector<std::string> sources;
  bool json = false, more_formats = false;
};

CLI::App* add_duplicates(CLI::App& app, DuplicatesOptions& o) {
  auto* duplicates = app.add_subcommand(
      "duplicates",
      "Print the groups of files that hold the same recording: the same bytes, or the same audio "
      "with other tags. Changes nothing.");
  duplicates->add_option("SOURCE", o.sources, "Music files, and folders to scan")->required();
  duplicates->add_flag("--json", o.json,
                       "Print one JSON object per group (files, with how each is the same as the "
                       "first; the audio hash)");
  duplicates->add_flag("--more-formats", o.more_formats,
                       "Also scan folders for FLAC, Opus and M4A files");
  return duplicates;
}

// CLI11 would only say that a command is missing: names the word it did not
// know. False when the first word is neither an option nor a command.
bool known_command(const CLI::App& app, int argc, char** argv) {
  if (argc <= 1 || argv[1][0] == '-') return true;
  std::string commands;
  bool known = false;
  for (const CLI::App* c : app.get_subcommands([](const CLI::App*) { return true; })) {
    known = known || c->get_name() == argv[1];
    commands += (commands.empty() ? "" : ", ") + c->get_name();
  }
  if (!known) {
    usage_error(std::string("unknown command \"") + argv[1] + "\" (commands: " + commands + ")");
  }
  return known;
}

}  // namespace
}  // namespace kestrune

int main(int argc, char** argv) {
  using namespace kestrune;
  stop_at_test_step();
  CLI::App app{"Kestrune: sort music files into folders from their tags.", kProgram};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string(kProgram) + " " + kVersion);
  InfoOptions info_options;
  SortOptions sort_options;
  UndoOptions undo_options;
  DuplicatesOptions duplicates_options;
  const CLI::App* info = add_info(app, info_options);
  const CLI::App* sort = add_sort(app, sort_options);
  const CLI::App* undo = add_undo(app, undo_options);
  const CLI::App* runs = app.add_subcommand(
      "runs", "List the journals of the runs, newest first, with their counts and whether undone.");
  const CLI::App* duplicates = add_duplicates(app, duplicates_options);

  if (!known_command(app, argc, argv)) return 2;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int rc = app.exit(e);
    return rc == 0 ? 0 : 2;
  }
  if (*info) return run_info(info_options);
  if (*runs) return run_runs(default_runs_folder());
  if (*duplicates) {
    return run_duplicates(duplicates_options.sources, duplicates_options.json,
                          duplicates_options.more_formats);
  }
  if (*undo) return run_undo(undo_options);
  if (*sort) return run_sort(sort_options);
  return 2;
}
