// kestrune-cli: the sorting run and the music info record from the command
// line, on the same core as the window.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kestrune_version.h"
#include "musicinfo/music_info.h"
#include "platform/file_ops.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "settings/settings.h"
#include "sorting/sorting_run.h"
#include "sorting/source_collection.h"

namespace kestrune {
namespace {

constexpr const char* kProgram = "kestrune-cli";

// The fields in the record's own order, then what Read returned.
nlohmann::ordered_json info_json(const Tmusicinfo& m, bool result) {
  nlohmann::ordered_json j;
  j["FileName"] = m.FileName;
  j["TagFound"] = m.TagFound;
  j["Artist"] = m.Artist;
  j["Title"] = m.Title;
  j["Album"] = m.Album;
  j["Comment"] = m.Comment;
  j["Year"] = m.Year;
  j["Genre"] = m.Genre;
  j["Track"] = m.Track;
  j["Bitrate"] = m.Bitrate;
  j["SampleRate"] = m.SampleRate;
  j["DurationText"] = m.DurationText;
  j["DurationSeconds"] = m.DurationSeconds;
  j["Result"] = result;
  return j;
}

// Why a file cannot be opened for reading (missing, a folder, no permission);
// nullopt when it can. A file without tags is no problem.
std::optional<std::string> open_problem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (!S_ISREG(st.st_mode)) return "is not a file";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return std::nullopt;
}

// Prints the values of each file named in files, then of each named in the
// list file (one name a line, "-" for standard input). The list is read as it
// goes, so a collection of any size takes no more memory than one file. Every
// file gets its line; one that cannot be opened is also named on stderr and
// makes the exit code 1.
int run_info(const std::vector<std::string>& files, const std::string& list_file) {
  Tmusicinfo info;
  std::string out;
  int rc = 0;
  const auto print = [&](const std::string& f) {
    if (const auto problem = open_problem(f)) {
      std::fprintf(stderr, "%s: cannot open %s: %s\n", kProgram, f.c_str(), problem->c_str());
      rc = 1;
    }
    const bool result = info.Read(f);
    // Tag texts come from files; a byte that is not UTF-8 must not stop the output.
    out = info_json(info, result).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
  };
  for (const auto& f : files) print(f);
  if (list_file.empty()) return rc;
  std::ifstream named;
  if (list_file != "-") {
    named.open(list_file, std::ios::binary);
    if (!named) {
      std::cerr << kProgram << ": cannot read the list " << list_file << "\n";
      return 2;
    }
  }
  std::istream& list = list_file == "-" ? std::cin : named;
  for (std::string line; std::getline(list, line);) {
    if (!line.empty()) print(line);
  }
  return rc;
}

// An option that takes one of a few names (any letter case) and stores its
// position in the list; a bad value is named with the values allowed.
CLI::Option* add_choice(CLI::App& app, const std::string& flag, std::optional<int>& position,
                        const std::vector<std::string>& names, const std::string& help) {
  std::string list;
  for (const auto& n : names) list += (list.empty() ? "" : "|") + n;
  return app
      .add_option_function<std::string>(
          flag,
          [&position, names](const std::string& value) {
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
            return "\"" + value + "\" is not one of " + list;
          },
          ""));
}

void usage_error(const std::string& text) { std::cerr << kProgram << ": " << text << "\n"; }

void warn(const std::string& text) { std::cerr << kProgram << ": warning: " << text << "\n"; }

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
  CLI::App app{"Kestrune: sort music files into folders from their tags.", kProgram};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string(kProgram) + " " + kVersion);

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
  const std::vector<std::string> folder_modes{"artist", "album", "genre", "year"};
  const std::vector<std::string> subfolder_modes{"album", "year", "none"};

  auto* sort = app.add_subcommand("sort", "Copy or move music files into a folder tree built from their tags.");
  sort->add_option("--dest", dest,
                   "Destination folder, which must exist (default: Dest_Path of --settings)");
  sort->add_option("SOURCE", sources, "Music files, and folders to scan for MP3, Ogg and WMA files")
      ->required();
  sort->add_option("--settings", settings_file,
                   "Take the defaults from this settings file (the window's INI file)");
  add_choice(*sort, "--folder", folder_mode, folder_modes, "First folder level (default artist)");
  add_choice(*sort, "--subfolder", subfolder_mode, subfolder_modes,
             "Second level below an artist, genre or year folder (default year)");
  sort->add_option("--album-format", album_format, "Album folder pattern (default \"%y - %a\")");
  auto* rename_flag =
      sort->add_flag("--rename", rename, "Name the files from the file-name pattern");
  sort->add_flag("--keep-names", keep_names, "Keep the files' own names (the default)")
      ->excludes(rename_flag);
  sort->add_option("--name-format", name_format, "File-name pattern (default \"%n %a - %t\")");
  auto* move_flag = sort->add_flag("--move", move, "Move the files instead of copying them");
  sort->add_flag("--copy", copy, "Copy the files, the sources stay (the default)")
      ->excludes(move_flag);
  sort->add_flag("--dry-run", dry_run, "Print each planned target; change nothing");
  sort->footer(
      "Placeholders: %i artist, %a album, %y year, %g genre, %b bit rate, %c comment; in file\n"
      "names also %t title and %n track.");

  // CLI11 would only say that a command is missing: name the word it did not know.
  if (argc > 1 && argv[1][0] != '-' && std::string(argv[1]) != "info" &&
      std::string(argv[1]) != "sort") {
    usage_error(std::string("unknown command \"") + argv[1] + "\" (commands: info, sort)");
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int rc = app.exit(e);
    return rc == 0 ? 0 : 2;
  }

  if (*info) {
    if (info_files.empty() && info_list.empty()) {
      usage_error("info: name at least one FILE or --files-from LIST");
      return 2;
    }
    return run_info(info_files, info_list);
  }

  // Every usage problem is found before anything is touched.
  SettingsValues settings;
  if (!settings_file.empty()) {
    if (is_directory(settings_file)) {
      usage_error("the settings file " + settings_file + " is a folder");
      return 2;
    }
    if (::access(settings_file.c_str(), R_OK) != 0) {
      usage_error("cannot read the settings file " + settings_file + ": " + std::strerror(errno));
      return 2;
    }
    settings = LoadSettings(settings_file);
    if (dest.empty()) dest = settings.Dest_Path;
  }
  if (folder_mode) settings.FolderIndex = *folder_mode;
  if (subfolder_mode) settings.SubFolderIndex = *subfolder_mode;
  if (album_format) settings.FormatString = *album_format;
  if (name_format) settings.FormatFileName = *name_format;
  if (rename) settings.ChangeFileName = true;
  if (keep_names) settings.ChangeFileName = false;
  if (move) settings.CopyFiles = false;
  if (copy) settings.CopyFiles = true;

  if (dest.empty()) {
    usage_error("no destination: give --dest DIR (or a --settings file with Dest_Path)");
    return 2;
  }
  if (const auto problem = destination_problem(dest)) {
    usage_error(*problem);
    return 2;
  }
  for (const auto& s : sources) {
    if (!path_exists(s)) {
      usage_error("the source " + s + " does not exist");
      return 2;
    }
  }
  if (name_format && !settings.ChangeFileName) {
    warn("--name-format is not used: the files keep their names (add --rename)");
  }
  const bool album_folder =
      settings.FolderIndex == 1 ||
      (settings.FolderIndex >= 0 && settings.FolderIndex <= 3 && settings.SubFolderIndex == 0);
  if (album_format && !album_folder) {
    warn(
        "--album-format is not used: no album folder is made (use --folder album, or "
        "--subfolder album)");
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
