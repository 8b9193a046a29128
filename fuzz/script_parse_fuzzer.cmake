# The script runner's lexer and parser under libFuzzer, compiled into the
# fuzzer so that it sees their coverage; the seed writer copies the example
# scripts into the shared seed folder (scripts/fuzz.sh).
set(QRX_SCRIPT_PARSE_SOURCES ${PROJECT_SOURCE_DIR}/tools/script/Diagnostics.cpp
                             ${PROJECT_SOURCE_DIR}/tools/script/Lexer.cpp
                             ${PROJECT_SOURCE_DIR}/tools/script/TokenCursor.cpp
                             ${PROJECT_SOURCE_DIR}/tools/script/ExpressionParser.cpp
                             ${PROJECT_SOURCE_DIR}/tools/script/Parser.cpp)
qrx_fuzzer(script_parse_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/script_parse_fuzzer.cpp ${QRX_SCRIPT_PARSE_SOURCES})
target_include_directories(script_parse_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/tools)

add_executable(script_parse_fuzzer_seeds ${CMAKE_CURRENT_SOURCE_DIR}/script_parse_fuzzer_seeds.cpp)
qrx_target(script_parse_fuzzer_seeds)
target_compile_definitions(script_parse_fuzzer_seeds PRIVATE QRX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(fuzzers script_parse_fuzzer_seeds)
