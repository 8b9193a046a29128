// Leaks of the libraries the fuzzers reach, not of this project, so that a
// fuzzer stops only for its own faults. Linked into every fuzzer that can
// reach them.
//
// libheif's AV1 glue does not give back the dav1d data of a frame dav1d
// refuses (40 bytes for each damaged AVIF). The fuzzers' stacks stop inside
// libdav1d (no frame pointers there), so the module names the leak.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdav1d.so\n";
}
