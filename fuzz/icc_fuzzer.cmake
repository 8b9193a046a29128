# ICC profiles under libFuzzer: the colour component is compiled into the
# fuzzer for its coverage. icc_fuzzer_seeds writes the named profiles.
file(GLOB QRX_COLOUR_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/colour/*.cpp)
# Large conversions run in bands on the process's workers.
list(APPEND QRX_COLOUR_SOURCES ${PROJECT_SOURCE_DIR}/support/src/Workers.cpp)
qrx_fuzzer(icc_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/icc_fuzzer.cpp ${QRX_COLOUR_SOURCES}
           LIBS PkgConfig::LCMS2 Threads::Threads)
target_include_directories(icc_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/platform)

add_executable(icc_fuzzer_seeds ${CMAKE_CURRENT_SOURCE_DIR}/icc_fuzzer_seeds.cpp ${QRX_COLOUR_SOURCES})
qrx_target(icc_fuzzer_seeds)
target_include_directories(icc_fuzzer_seeds PRIVATE ${PROJECT_SOURCE_DIR}/platform)
target_link_libraries(icc_fuzzer_seeds PRIVATE PkgConfig::LCMS2 Threads::Threads)
add_dependencies(fuzzers icc_fuzzer_seeds)
