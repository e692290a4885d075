// Where the test programs find the checkout and its build. The two folders
// are compiled into one generated file of the build (amb_source_paths.cpp),
// not into every test file: a clone in another folder then compiles only
// that file again, and the compiler cache serves the rest. The test targets
// include this header on their command line and read the folders as
// AMB_SOURCE_DIR and AMB_BINARY_DIR.
#pragma once

const char* AmbSourceDir();
const char* AmbBinaryDir();
