// Runs the window's test classes in one QApplication.

#include <QApplication>

int run_language_tests(int argc, char** argv);
int run_window_tests(int argc, char** argv);
int run_trust_tests(int argc, char** argv);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int failed = run_language_tests(argc, argv);
  failed += run_window_tests(argc, argv);
  failed += run_trust_tests(argc, argv);
  return failed;
}
