# One fuzzer per bitmap decoder (format_fuzzer.cpp), per document reader and
# for EXIF blocks (document_fuzzer.cpp), and for the URL and file-name
# parsers. The fuzz build instruments the platform's components, so each
# links them directly.
foreach(format png jpeg tiff gif bmp jp2)
  qrx_fuzzer(${format}_fuzzer DECODES SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/format_fuzzer.cpp LIBS platform_imaging)
  target_compile_definitions(${format}_fuzzer PRIVATE QRX_FUZZ_FORMAT=${format})
  target_include_directories(${format}_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/platform)
endforeach()

foreach(reader pict pdf eps_header exif)
  qrx_fuzzer(${reader}_fuzzer DECODES SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/document_fuzzer.cpp
             LIBS platform_imaging platform_graphics platform_foundation)
  target_compile_definitions(${reader}_fuzzer PRIVATE QRX_FUZZ_READER=${reader})
  target_include_directories(${reader}_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/platform)
endforeach()

qrx_fuzzer(url_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/url_fuzzer.cpp LIBS platform_carbon platform_foundation)

# Their seeds, written beside the decoders' (scripts/fuzz.sh runs every seed
# writer).
add_executable(document_fuzzer_seeds ${CMAKE_CURRENT_SOURCE_DIR}/document_fuzzer_seeds.cpp)
qrx_target(document_fuzzer_seeds)
target_link_libraries(document_fuzzer_seeds PRIVATE test_support platform)
target_include_directories(document_fuzzer_seeds PRIVATE ${PROJECT_SOURCE_DIR}/platform)
add_dependencies(fuzzers document_fuzzer_seeds)
