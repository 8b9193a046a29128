# The Debian libraries the platform stand-in is built on (scripts/setup.sh
# installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(EXIF REQUIRED IMPORTED_TARGET libexif)
pkg_check_modules(GD REQUIRED IMPORTED_TARGET gdlib)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(FFI REQUIRED IMPORTED_TARGET libffi)
pkg_check_modules(IMAGEQUANT REQUIRED IMPORTED_TARGET imagequant)
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-glib cairo)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
find_library(GIF_LIBRARY gif REQUIRED)

# Libraries the code opens on first use (support/SharedLibrary.h) rather
# than links: their headers only, so that loading the platform does not load
# them and what they load. The package declares them (cmake/Install.cmake).
foreach(lib HEIF CURL GD POPPLER)
  add_library(qrx_${lib}_headers INTERFACE)
  target_include_directories(qrx_${lib}_headers INTERFACE $<TARGET_PROPERTY:PkgConfig::${lib},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(qrx_${lib}_headers INTERFACE $<TARGET_PROPERTY:PkgConfig::${lib},INTERFACE_COMPILE_OPTIONS>)
  target_link_libraries(qrx_${lib}_headers INTERFACE ${CMAKE_DL_LIBS})
endforeach()
