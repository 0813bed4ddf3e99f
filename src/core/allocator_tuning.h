#pragma once
// How the C library's allocator keeps freed memory. By default glibc hands large blocks back to
// the system as soon as they are freed and maps fresh pages for the next one, so every analysis
// that builds and drops a few hundred kilobytes of working vectors pays a page fault for each
// page it touches again; on a virtual machine that costs more than the arithmetic (a Bonferroni
// correction of 10,000 p-values took 4 ms, nearly all of it in the kernel, against 0.06 ms with
// the memory kept). Called once at the start of every program (the window program, the driver,
// the benchmarks), before any thread starts.
namespace tvx {

// Serves blocks up to 64 MiB from the heap and keeps up to 64 MiB of freed memory at its top for
// reuse. Does nothing on a C library without these settings.
void tune_allocator();

}  // namespace tvx
