# The HEIF/AVIF and WebP decoders under libFuzzer, each compiled with just
# its own folder and what it needs from the codec layer, so that libFuzzer
# sees their coverage. fixture_seeds copies their seeds from the test
# fixtures.
include(${PROJECT_SOURCE_DIR}/platform/codecs/codecs.cmake)
set(QRX_CODEC_DIR ${PROJECT_SOURCE_DIR}/platform/codecs)
file(GLOB QRX_HEIF_SOURCES CONFIGURE_DEPENDS ${QRX_CODEC_DIR}/heif/*.cpp)
file(GLOB QRX_WEBP_SOURCES CONFIGURE_DEPENDS ${QRX_CODEC_DIR}/webp/*.cpp)
# What both take from the codec layer, compiled once (the fuzz build
# instruments every object).
add_library(heif_webp_fuzz_shared OBJECT ${QRX_CODEC_DIR}/Bitmap.cpp ${QRX_CODEC_DIR}/ChildProcess.cpp ${QRX_CODEC_DIR}/LargeBuffer.cpp ${PROJECT_SOURCE_DIR}/support/src/DecodedBytes.cpp ${QRX_CODEC_DIR}/exif/Exif.cpp
            ${QRX_CODEC_DIR}/exif/ExifOrientation.cpp)
qrx_target(heif_webp_fuzz_shared)
target_include_directories(heif_webp_fuzz_shared PRIVATE ${QRX_CODEC_INCLUDE})
set(QRX_CODEC_SHARED $<TARGET_OBJECTS:heif_webp_fuzz_shared>)

qrx_fuzzer(heif_fuzzer DECODES SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/heif_fuzzer.cpp ${QRX_HEIF_SOURCES} ${QRX_CODEC_SHARED}
           LIBS ${QRX_CODEC_LIBS})
target_include_directories(heif_fuzzer PRIVATE ${QRX_CODEC_INCLUDE})
qrx_fuzzer(webp_fuzzer DECODES SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/webp_fuzzer.cpp ${QRX_WEBP_SOURCES} ${QRX_CODEC_SHARED}
           LIBS ${QRX_CODEC_LIBS})
target_include_directories(webp_fuzzer PRIVATE ${QRX_CODEC_INCLUDE})

add_executable(fixture_seeds ${CMAKE_CURRENT_SOURCE_DIR}/fixture_seeds.cpp)
qrx_target(fixture_seeds)
target_compile_definitions(fixture_seeds PRIVATE QRX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(fuzzers fixture_seeds)
