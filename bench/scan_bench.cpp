// Times the folder scan alone: ScanFolder over each folder named on the
// command line, as "add folder" runs it, and prints the number of files listed
// (so the work cannot be skipped, and a run can be checked against find).

#include <cstdio>
#include <string>
#include <vector>

#include "sorting/source_collection.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan_bench FOLDER...\n");
    return 2;
  }
  std::vector<std::string> scan_list;
  for (int i = 1; i < argc; ++i) kestrune::ScanFolder(kestrune::scan_mask_for(argv[i]), scan_list);
  std::printf("%zu\n", scan_list.size());
  return 0;
}
