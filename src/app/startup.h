#pragma once
namespace tvx {
// Runs the program's start-up sequence and its event loop; returns the exit status.
int run_program(int argc, char** argv);
}  // namespace tvx
