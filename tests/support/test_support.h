#pragma once
// Small helpers shared by the tests: temporary folders and whole-file I/O.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::test {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes out of scope. path() ends without a separator.
class TempDir {
 public:
  TempDir();
  // In memory (below /dev/shm where there is one): for tests that make many
  // runs, each flushing its journal to the disk.
  enum class Memory { Yes };
  explicit TempDir(Memory);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

void write_file(const std::string& path, std::string_view bytes);
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::string read_file(const std::string& path);
bool exists(const std::string& path);
// Creates a folder and its missing parents.
void make_dirs(const std::string& path);
// Relative paths of every regular file below root, sorted.
std::vector<std::string> list_tree(const std::string& root);
// Every file (with its bytes) and folder (as "<folder>") below root, by its
// relative path; paths beginning with `skip` are left out.
std::map<std::string, std::string> tree_with_bytes(const std::string& root,
                                                   std::string_view skip = {});
// A path inside the source tree (fixtures, samples).
std::string source_path(std::string_view relative);

}  // namespace kestrune::test
