/*
 * Gives tests throwaway folders, whole-file reads and writes, and listings of a tree to compare
 * before and after a run. Before main starts, a static initializer points XDG_STATE_HOME at a
 * temporary folder, and each process linking this code shares that setting. Set-up and reading
 * failures throw, while clean-up in the destructor goes through error codes and stays silent.
 */
#include "support/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kestrune::test {
namespace {

// No test writes the developer's own state folder, whatever the shell says:
// the runs' journals of every test process go to a folder under the system's
// temporary folder (tests that look at journals set a folder of their own).
const bool g_state_folder_set = [] {
  const std::string folder = (fs::temp_directory_path() / "kestrune-test-state").string();
  // The final 1 replaces a value inherited from the shell; with 0 that value would stay in force.
  return ::setenv("XDG_STATE_HOME", folder.c_str(), 1) == 0;
}();

}  // namespace

TempDir::TempDir() {
  // mkdtemp overwrites the six X's in place, so the template has to be a writable string, which
  // then holds the real path.
  std::string tmpl = (fs::temp_directory_path() / "kestrune-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::TempDir(Memory) {
  std::error_code ec;
  const fs::path base =
      fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string tmpl = (base / "kestrune-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Folders made read-only by a test must become writable again to be removed.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // is_directory follows links, so without the symlink test the permissions of a folder outside
    // the tree could be changed. The change comes before the increment, which has to read the
    // folder to descend into it.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  std::error_code ec;
  // Looks at the link itself, so a dangling symlink counts as existing.
  return fs::exists(fs::symlink_status(path, ec));
}

void make_dirs(const std::string& path) { fs::create_directories(path); }

std::vector<std::string> list_tree(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::map<std::string, std::string> tree_with_bytes(const std::string& root, std::string_view skip) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    // Plain text prefix: "ab" leaves out "ab/c" and also "abc". Every string starts with an empty
    // prefix, hence the empty check.
    if (!skip.empty() && rel.starts_with(skip)) continue;
    out[rel] = e.is_directory() ? std::string("<folder>") : read_file(e.path().string());
  }
  return out;
}

std::string source_path(std::string_view relative) {
  return std::string(KESTRUNE_SOURCE_DIR) + "/" + std::string(relative);
}

}  // namespace kestrune::test
