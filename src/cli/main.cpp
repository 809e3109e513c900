// kestrune-cli: the sorting run and the music info record from the command
// line, on the same core as the window.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/settings.h"
#include "musicinfo/music_info.h"
#include "platform/file_ops.h"
#include "platform/ini_file.h"
#include "sorting/source_collection.h"
#include "sorting/sorting_run.h"

namespace kestrune {
namespace {

std::string json_line(const nlohmann::json& j) {
  // Paths and tag texts come from files; a byte that is not UTF-8 must not stop the output.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json info_json(const Tmusicinfo& m, bool result) {
  const auto text = [](const std::string& s) { return s; };
  nlohmann::json j;
  j["FileName"] = text(m.FileName);
  j["Artist"] = text(m.Artist);
  j["Title"] = text(m.Title);
  j["Album"] = text(m.Album);
  j["Comment"] = text(m.Comment);
  j["Year"] = text(m.Year);
  j["Genre"] = text(m.Genre);
  j["Track"] = text(m.Track);
  j["Bitrate"] = text(m.Bitrate);
  j["SampleRate"] = text(m.SampleRate);
  j["DurationText"] = text(m.DurationText);
  j["DurationSeconds"] = m.DurationSeconds;
  j["TagFound"] = m.TagFound;
  j["Result"] = result;
  return j;
}

// Prints the values of each file named in files, then of each named in the
// list file (one name a line, "-" for standard input). The list is read as it
// goes, so a collection of any size takes no more memory than one file.
int run_info(const std::vector<std::string>& files, const std::string& list_file) {
  Tmusicinfo info;
  std::string out;
  const auto print = [&](const std::string& f) {
    const bool result = info.Read(f);
    out = json_line(info_json(info, result));
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
  };
  for (const auto& f : files) print(f);
  if (list_file.empty()) return 0;
  std::ifstream named;
  if (list_file != "-") {
    named.open(list_file, std::ios::binary);
    if (!named) {
      std::cerr << "kestrune-cli: cannot read the list " << list_file << "\n";
      return 2;
    }
  }
  std::istream& list = list_file == "-" ? std::cin : named;
  for (std::string line; std::getline(list, line);) {
    if (!line.empty()) print(line);
  }
  return 0;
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
      std::string text = "not placed, a file of that name is already there: " + r.problem_path;
      if (r.earlier_row) {
        text += " (placed there in this run from row " + std::to_string(*r.earlier_row + 1) + ", " +
                paths[*r.earlier_row] + ")";
      }
      return text;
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
    case NoteKind::SameTarget:
      return std::string("clash: same target as ") + other() +
             (plan.rows[row].will_place ? " (this one is placed)" : " (not placed)");
    case NoteKind::CaseClash:
      return "clash: the destination ignores letter case, and the target of " + other() +
             " differs only in case" +
             (plan.rows[row].will_place ? " (this one is placed)" : " (not placed)");
    case NoteKind::TargetExists:
      return "not placed: a file of that name is already there";
    case NoteKind::CaseAlike:
      return "warning: the target differs only in letter case from that of " + other() +
             "; they clash where case is ignored";
    case NoteKind::FormAlike:
      return "warning: the target looks the same as that of " + other() +
             " (different Unicode form)";
    case NoteKind::NameShortened:
      return "warning: a name was shortened to fit";
    case NoteKind::Fallback:
      return "fallback folder: " + n.text;
  }
  return {};
}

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

enum class Output { Normal, Verbose, Json };

// The command line as a host of the sorting run: rows are the listed paths,
// progress goes to stderr when it is a terminal, every file not placed is
// reported there, outcomes are counted.
class CliHost : public SortingHost {
 public:
  CliHost(std::vector<std::string> paths, Output output)
      : paths_(std::move(paths)), output_(output), tty_(::isatty(STDERR_FILENO) != 0) {}

  const std::vector<std::string>& paths() const { return paths_; }
  std::size_t row_count() const override { return paths_.size(); }
  std::string row_path(std::size_t row) const override { return paths_[row]; }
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
    if (output_ == Output::Json) {
      print_line(stdout, json_line({{"source", paths_[row]},
                                    {"target", r.target_path},
                                    {"status", status_},
                                    {"outcome", outcome_word(r.outcome)},
                                    {"reason", reason},
                                    {"path", r.problem_path}}));
    } else if (output_ == Output::Verbose) {
      print_line(stdout, "[" + status_ + "] " + paths_[row] + " -> " + r.target_path + ": " +
                             (r.outcome == PlaceOutcome::Placed ? "placed" : reason));
    }
    if (r.outcome != PlaceOutcome::Placed) {
      end_bar_line();
      print_line(stderr, paths_[row] + ": " + reason);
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
        const char* outcome = r.failure()       ? "failure"
                              : plan.clash(row) ? "clash"
                              : r.target_exists ? "target_exists"
                                                : "to_place";
        print_line(stdout, json_line({{"source", paths_[row]},
                                      {"target", r.target_path},
                                      {"status", r.status},
                                      {"outcome", outcome},
                                      {"will_place", r.will_place},
                                      {"reason", reason},
                                      {"notes", notes}}));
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
    if (plan.name_case == NameCase::Insensitive) {
      std::fputs("plan: the destination ignores letter case\n", stderr);
    }
  }

  void print_summary() const {
    std::fprintf(stderr, "placed: %zu, target existed: %zu, failed: %zu\n", summary_.placed,
                 summary_.target_existed, summary_.failed);
  }
  std::size_t failed() const { return summary_.failed; }

 private:
  // A message must not run into the progress bar's line.
  void end_bar_line() {
    if (bar_shown_) std::fputc('\n', stderr);
    bar_shown_ = false;
  }

  std::vector<std::string> paths_;
  Output output_;
  bool tty_;
  bool bar_shown_ = false;
  std::string status_;
  std::size_t maximum_ = 0, last_percent_ = 101;
  RunSummary summary_;
};

}  // namespace
}  // namespace kestrune

int main(int argc, char** argv) {
  using namespace kestrune;
  CLI::App app{"Kestrune: sort music files into folders from their tags."};
  app.require_subcommand(1);

  std::vector<std::string> info_files;
  std::string info_list;
  auto* info = app.add_subcommand("info", "Print the values read from each file, one JSON object a line.");
  info->add_option("FILE", info_files, "Music files");
  info->add_option("--files-from", info_list,
                   "Also read the files named in this list, one a line (\"-\": standard input)");

  std::string dest, settings_file;
  std::vector<std::string> sources;
  bool dry_run = false, move = false, copy = false, rename = false, keep_names = false;
  bool verbose = false, json = false;
  std::optional<int> folder_mode, subfolder_mode;
  std::optional<std::string> album_format, name_format;
  const std::map<std::string, int> folder_modes{{"artist", 0}, {"album", 1}, {"genre", 2}, {"year", 3}};
  const std::map<std::string, int> subfolder_modes{{"album", 0}, {"year", 1}, {"none", 2}};

  auto* sort = app.add_subcommand("sort", "Copy or move music files into a folder tree built from their tags.");
  sort->add_option("--dest", dest, "Destination folder (must exist)")->required();
  sort->add_option("SOURCE", sources, "Music files, and folders to scan for MP3, Ogg and WMA files")
      ->required();
  sort->add_option("--settings", settings_file, "Take the defaults from this settings file");
  sort->add_option("--folder", folder_mode, "First folder level: artist, album, genre or year")
      ->transform(CLI::CheckedTransformer(folder_modes, CLI::ignore_case));
  sort->add_option("--subfolder", subfolder_mode, "Second level: album, year or none")
      ->transform(CLI::CheckedTransformer(subfolder_modes, CLI::ignore_case));
  sort->add_option("--album-format", album_format, "Album folder pattern (default \"%y - %a\")");
  sort->add_flag("--rename", rename, "Name the files from the file-name pattern");
  sort->add_flag("--keep-names", keep_names, "Keep the files' own names");
  sort->add_option("--name-format", name_format, "File-name pattern (default \"%n %a - %t\")");
  auto* move_flag = sort->add_flag("--move", move, "Move the files instead of copying them");
  sort->add_flag("--copy", copy, "Copy the files (the sources stay)")->excludes(move_flag);
  sort->add_flag("--dry-run", dry_run,
                 "Print each planned target with its clashes and warnings; change nothing. Exits "
                 "1 when the plan has clashes or failures");
  auto* verbose_flag =
      sort->add_flag("--verbose", verbose, "Print every file with its status word and target");
  sort->add_flag("--json", json,
                 "Print one JSON object per file (source, target, status, outcome, reason)")
      ->excludes(verbose_flag);
  sort->footer(
      "Placeholders: %i artist, %a album, %y year, %g genre, %b bit rate, %c comment; in file\n"
      "names also %t title and %n track.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int rc = app.exit(e);
    return rc == 0 ? 0 : 2;
  }

  if (*info) {
    if (info_files.empty() && info_list.empty()) {
      std::cerr << "kestrune-cli info: name at least one FILE or --files-from LIST\n";
      return 2;
    }
    return run_info(info_files, info_list);
  }

  SettingsValues settings;
  if (!settings_file.empty()) {
    if (::access(settings_file.c_str(), R_OK) != 0) {
      std::cerr << "kestrune-cli: cannot read the settings file " << settings_file << "\n";
      return 2;
    }
    settings = LoadSettings(settings_file);
  }
  if (folder_mode) settings.FolderIndex = *folder_mode;
  if (subfolder_mode) settings.SubFolderIndex = *subfolder_mode;
  if (album_format) settings.FormatString = *album_format;
  if (name_format) settings.FormatFileName = *name_format;
  if (rename) settings.ChangeFileName = true;
  if (keep_names) settings.ChangeFileName = false;
  if (move) settings.CopyFiles = false;
  if (copy) settings.CopyFiles = true;

  if (const auto problem = destination_problem(dest)) {
    std::cerr << "kestrune-cli: " << *problem << "\n";
    return 2;
  }
  std::vector<std::string> paths;
  for (const auto& s : sources) {
    if (is_directory(s)) {
      ScanFolder(scan_mask_for(s), paths);
    } else {
      paths.push_back(s);
    }
  }

  CliHost host(std::move(paths), json ? Output::Json : verbose ? Output::Verbose : Output::Normal);
  Tmusicinfo music_info;
  if (dry_run) {
    const SortingPlan plan = PlanSorting(host, music_info, dest, settings);
    host.print_plan(plan);
    return summarize(plan).blocking() ? 1 : 0;
  }
  RunSorting(host, music_info, dest, settings);
  host.print_summary();
  return host.failed() > 0 ? 1 : 0;
}
