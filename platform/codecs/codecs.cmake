# The codec layer's sources and libraries, for targets that build it apart
# from platform_imaging (the fuzzers build it with coverage instrumentation).
file(GLOB_RECURSE QRX_CODEC_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
set(QRX_CODEC_LIBS PkgConfig::PNG PkgConfig::TIFF PkgConfig::OPENJP2 PkgConfig::EXIF PkgConfig::IMAGEQUANT
    JPEG::JPEG ${GIF_LIBRARY} ZLIB::ZLIB)
set(QRX_CODEC_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/..)
