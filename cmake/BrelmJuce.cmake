# One build of JUCE's modules for everything that is not the plug-in itself: the tests, tools
# and benchmarks all link juce_shared. The plug-in builds its own copy with its wrapper flags.

set(BRELM_JUCE_DEFINITIONS
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_ALSA=1
  JUCE_JACK=1)

set(BRELM_JUCE_MODULES
  juce::juce_audio_utils
  juce::juce_audio_processors
  juce::juce_dsp
  juce::juce_gui_extra)

add_library(juce_shared STATIC)
target_link_libraries(juce_shared
  PRIVATE ${BRELM_JUCE_MODULES}
  PUBLIC juce::juce_recommended_config_flags juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_compile_definitions(juce_shared PUBLIC ${BRELM_JUCE_DEFINITIONS}
  JUCE_PLUGINHOST_VST3=1
  JUCE_PLUGINHOST_LV2=1
  JUCE_STANDALONE_APPLICATION=1)
target_compile_definitions(juce_shared INTERFACE $<TARGET_PROPERTY:juce_shared,COMPILE_DEFINITIONS>)
target_include_directories(juce_shared INTERFACE $<TARGET_PROPERTY:juce_shared,INCLUDE_DIRECTORIES>)
set_target_properties(juce_shared PROPERTIES POSITION_INDEPENDENT_CODE ON)
if(BRELM_SANITIZE STREQUAL "thread")
  target_compile_options(juce_shared PUBLIC -fsanitize=thread)
  target_link_options(juce_shared PUBLIC -fsanitize=thread)
elseif(BRELM_SANITIZE STREQUAL "address")
  target_compile_options(juce_shared PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(juce_shared PUBLIC -fsanitize=address,undefined)
elseif(BRELM_SANITIZE STREQUAL "fuzzer")
  # clang only: objects carry libFuzzer's coverage hooks; the fuzz programs link libFuzzer itself.
  target_compile_options(juce_shared PUBLIC -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_compile_options(juce_shared PRIVATE
    -fsanitize-coverage-ignorelist=${CMAKE_SOURCE_DIR}/tests/fuzz/juce-coverage-ignore.txt)
  # JUCE's text, JSON and XML code, its value trees and its parameter tree keep their coverage
  # but not libFuzzer's comparison tracing, a hook on every character they compare (JUCE's text
  # walking is inline, so every module that walks text takes it in): a third of each input's time
  # went there.
  set_source_files_properties(
    ${JUCE_MODULES_DIR}/juce_core/juce_core.cpp
    ${JUCE_MODULES_DIR}/juce_data_structures/juce_data_structures.cpp
    ${JUCE_MODULES_DIR}/juce_audio_processors/juce_audio_processors.cpp
    TARGET_DIRECTORY juce_shared PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
  target_link_options(juce_shared PUBLIC -fsanitize=address,undefined)
endif()
