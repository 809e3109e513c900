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

#include "musicinfo/music_info.h"
#include "platform/file_ops.h"
#include "platform/ini_file.h"
#include "settings/settings.h"
#include "sorting/source_collection.h"
#include "sorting/sorting_run.h"

namespace kestrune {
namespace {

nlohmann::json info_json(const Tmusicinfo& m, bool result) {
  // Tag texts come from files; a byte that is not UTF-8 must not stop the output.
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
    out = info_json(info, result).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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

// The command line as a host of the sorting run: rows are the listed paths,
// progress goes to stderr when it is a terminal, outcomes are counted.
class CliHost : public SortingHost {
 public:
  CliHost(std::vector<std::string> paths, bool dry_run)
      : paths_(std::move(paths)), dry_run_(dry_run), tty_(::isatty(STDERR_FILENO) != 0) {}

  std::size_t row_count() const override { return paths_.size(); }
  std::string row_path(std::size_t row) const override { return paths_[row]; }
  void set_row_status(std::size_t row, const std::string& status) override {
    status_ = status;
    (void)row;
  }
  void progress_start(std::size_t maximum) override { maximum_ = maximum; }
  void progress_set(std::size_t position) override {
    if (!tty_ || maximum_ == 0) return;
    // Redraw only when the shown percentage changes.
    const auto percent = position * 100 / maximum_;
    if (percent == last_percent_ && position != maximum_) return;
    last_percent_ = percent;
    const int width = 40;
    const auto filled = static_cast<int>(position * width / maximum_);
    std::fprintf(stderr, "\r[%.*s%*s] %3zu%% %zu/%zu", filled,
                 "########################################", width - filled, "", percent, position,
                 maximum_);
    std::fflush(stderr);
  }
  void progress_end() override {
    if (tty_ && maximum_ > 0) std::fputc('\n', stderr);
  }
  void row_placed(std::size_t row, const PlaceResult& r) override {
    switch (r.outcome) {
      case PlaceOutcome::Placed: ++placed_; break;
      case PlaceOutcome::Planned: ++placed_; break;
      case PlaceOutcome::TargetExists: ++existed_; break;
      case PlaceOutcome::Failed: ++failed_; break;
    }
    if (dry_run_) {
      std::printf("%s -> %s%s\n", paths_[row].c_str(), r.target_path.c_str(),
                  r.outcome == PlaceOutcome::TargetExists ? " (target exists)" : "");
    } else if (r.outcome != PlaceOutcome::Placed) {
      if (tty_) std::fputc('\n', stderr);
      std::fprintf(stderr, "%s: %s (%s)\n", paths_[row].c_str(),
                   r.outcome == PlaceOutcome::TargetExists ? "not placed, target exists"
                                                           : "failed",
                   (r.target_path + ": " + r.message).c_str());
    }
  }

  void print_summary() const {
    std::fprintf(stderr, "%s: %zu, target existed: %zu, failed: %zu\n",
                 dry_run_ ? "planned" : "placed", placed_, existed_, failed_);
  }
  std::size_t failed() const { return failed_; }

 private:
  std::vector<std::string> paths_;
  bool dry_run_;
  bool tty_;
  std::string status_;
  std::size_t maximum_ = 0, last_percent_ = 101;
  std::size_t placed_ = 0, existed_ = 0, failed_ = 0;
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
  sort->add_flag("--dry-run", dry_run, "Print each planned target; change nothing");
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

  CliHost host(std::move(paths), dry_run);
  Tmusicinfo music_info;
  RunSorting(host, music_info, dest, settings, dry_run ? RunMode::Plan : RunMode::Place);
  host.print_summary();
  return host.failed() > 0 ? 1 : 0;
}
