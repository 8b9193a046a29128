# The image decoders under libFuzzer: the codec layer is compiled into the
# fuzzer itself so that libFuzzer sees its coverage. decode_fuzzer_seeds
# writes a seed corpus of small images made by the encoders.
include(${PROJECT_SOURCE_DIR}/platform/codecs/codecs.cmake)
qrx_fuzzer(decode_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/decode_fuzzer.cpp ${QRX_CODEC_SOURCES}
           LIBS ${QRX_CODEC_LIBS})
target_include_directories(decode_fuzzer PRIVATE ${QRX_CODEC_INCLUDE})

add_executable(decode_fuzzer_seeds ${CMAKE_CURRENT_SOURCE_DIR}/decode_fuzzer_seeds.cpp ${QRX_CODEC_SOURCES}
               ${PROJECT_SOURCE_DIR}/tests/platform/codecs/test_images.cpp)
qrx_target(decode_fuzzer_seeds)
target_include_directories(decode_fuzzer_seeds PRIVATE ${QRX_CODEC_INCLUDE} ${PROJECT_SOURCE_DIR}/tests/platform/codecs)
target_link_libraries(decode_fuzzer_seeds PRIVATE ${QRX_CODEC_LIBS})
add_dependencies(fuzzers decode_fuzzer_seeds)
