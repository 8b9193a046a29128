# Warnings on and treated as errors, for the project's own targets.
add_library(qrx_warnings INTERFACE)
target_compile_options(qrx_warnings INTERFACE
  -Wall -Wextra -Werror -Wno-unused-parameter -Wno-missing-field-initializers)

# The fuzz build instruments everything it compiles, so that libFuzzer sees
# the coverage of the platform libraries its targets link.
# UndefinedBehaviorSanitizer does not recover: an undefined conversion is a
# saved crash, not a log line. Its function-type check is left out: a plugin
# reaches every host entry point through a pointer it looked up by name,
# declared with its own types (as the sanitize build, whose compiler has no
# such check, does too).
if(QRX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-sanitize=function -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()

if(QRX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Shared objects are linked with every symbol resolved, except in the fuzz
# build: clang keeps the sanitizer runtime in the executable, whose exports
# the instrumented libraries and plugin modules find when they are loaded.
if(QRX_FUZZ)
  set(QRX_NO_UNDEFINED "")
else()
  set(QRX_NO_UNDEFINED -Wl,--no-undefined)
endif()

if(QRX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# A helper for the project's libraries: warnings and the shared include folder.
function(qrx_target name)
  target_link_libraries(${name} PRIVATE qrx_warnings)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/support/include)
endfunction()
