# NSImage / NSBitmapImageRep initWithData: under libFuzzer. The platform's
# components are compiled with coverage in the fuzz build (see
# fuzz/CMakeLists.txt), so the fuzzer links them directly.
qrx_fuzzer(image_init_fuzzer DECODES SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/image_init_fuzzer.cpp
           LIBS platform_imaging platform_graphics platform_foundation)
target_include_directories(image_init_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/platform)
# It starts from the seeds the other fuzzers' seed writers make (scripts/fuzz.sh).
