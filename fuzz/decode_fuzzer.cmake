# The image decoders under libFuzzer: the codec layer is compiled into the
# fuzzer itself so that libFuzzer sees its coverage.
include(${PROJECT_SOURCE_DIR}/platform/codecs/codecs.cmake)
qrx_fuzzer(decode_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/decode_fuzzer.cpp ${QRX_CODEC_SOURCES}
           LIBS ${QRX_CODEC_LIBS})
target_include_directories(decode_fuzzer PRIVATE ${QRX_CODEC_INCLUDE})
