// The program: start-up, then the main window's event loop.
#include <exception>
#include <iostream>

#include "app/startup.h"
#include "core/allocator_tuning.h"

int main(int argc, char** argv) {
  tvx::tune_allocator();
  try {
    return tvx::run_program(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "torvenix: " << e.what() << "\n";
    return 1;
  }
}
