# NSImage / NSBitmapImageRep initWithData: under libFuzzer. The platform's
# components are compiled with coverage in the fuzz build (see
# fuzz/CMakeLists.txt), so the fuzzer links them directly.
qrx_fuzzer(image_init_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/image_init_fuzzer.cpp
           LIBS platform_imaging platform_graphics platform_foundation)
# It starts from the seeds the other fuzzers' seed writers make (scripts/fuzz.sh).
