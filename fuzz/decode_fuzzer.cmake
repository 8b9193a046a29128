# The image decoders under libFuzzer: the codec layer is compiled into the
# fuzzer itself so that libFuzzer sees its coverage. decode_fuzzer_seeds
# writes a seed corpus of small images made by the encoders.
include(${PROJECT_SOURCE_DIR}/platform/codecs/codecs.cmake)
qrx_fuzzer(decode_fuzzer DECODES SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/decode_fuzzer.cpp ${QRX_CODEC_SOURCES}
           LIBS ${QRX_CODEC_LIBS})
target_include_directories(decode_fuzzer PRIVATE ${QRX_CODEC_INCLUDE})

add_executable(decode_fuzzer_seeds ${CMAKE_CURRENT_SOURCE_DIR}/decode_fuzzer_seeds.cpp ${QRX_CODEC_SOURCES})
qrx_target(decode_fuzzer_seeds)
target_include_directories(decode_fuzzer_seeds PRIVATE ${QRX_CODEC_INCLUDE})
target_link_libraries(decode_fuzzer_seeds PRIVATE test_support ${QRX_CODEC_LIBS})
add_dependencies(fuzzers decode_fuzzer_seeds)
