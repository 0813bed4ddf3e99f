#pragma once
// Where the checkout's files lie, for the tests that read fixtures. The paths are compiled into one
// small file (test_paths.cpp) rather than into every test, so that the compiler cache serves a test
// alike in every checkout. Included into each test program's files by the build.

namespace tvx::test {
const char* source_dir();     // the checkout's top folder
const char* test_data_dir();  // its tests/data folder
}  // namespace tvx::test

#define TVX_SOURCE_DIR (::tvx::test::source_dir())
#define TVX_TEST_DATA_DIR (::tvx::test::test_data_dir())
