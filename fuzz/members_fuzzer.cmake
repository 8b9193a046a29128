# The plugin's members through the host under libFuzzer: the fuzzer is the
# host; it loads the companion and the plugin modules built beside it.
qrx_fuzzer(members_fuzzer DECODES SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/members_fuzzer.cpp
           LIBS test_support host_testing host platform ${CMAKE_DL_LIBS})
add_dependencies(members_fuzzer nsimageqrx_plugin qrx_companion)
