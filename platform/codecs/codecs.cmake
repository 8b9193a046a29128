# The codec layer's sources and libraries: platform_imaging links the
# libraries, and targets that build the layer apart from it (the decode
# fuzzer, with coverage instrumentation) take both. A new format's library
# is added here.
# The colour component comes along (CMYK converts through its profiles), the
# decoded-byte limit from support/, and the workers one job's threads
# run on, also from support/.
file(GLOB_RECURSE QRX_CODEC_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp
     ${CMAKE_CURRENT_LIST_DIR}/../colour/*.cpp)
list(APPEND QRX_CODEC_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../../support/src/DecodedBytes.cpp
     ${CMAKE_CURRENT_LIST_DIR}/../../support/src/Workers.cpp)
set(QRX_CODEC_LIBS PkgConfig::LCMS2 PkgConfig::PNG PkgConfig::TIFF PkgConfig::OPENJP2 PkgConfig::EXIF PkgConfig::IMAGEQUANT
    JPEG::JPEG ${GIF_LIBRARY} ZLIB::ZLIB
    qrx_HEIF_headers PkgConfig::WEBP)
set(QRX_CODEC_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/..)
