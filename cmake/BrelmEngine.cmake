# The engine: shell, frame, shared DSP, rack and modules, compiled once as objects. The objects
# go into the plug-in and into brelm_engine, the static library the tests, tools and benchmarks link.

file(GLOB_RECURSE BRELM_ENGINE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/Shared/vst3/*.cpp
  ${CMAKE_SOURCE_DIR}/vst3/Source/*.cpp
  ${CMAKE_SOURCE_DIR}/modules/*.cpp)
# The browser helper is a program of its own, built against GTK outside the host; the VST3 entry
# point belongs to the VST3 plug-in alone.
list(FILTER BRELM_ENGINE_SOURCES EXCLUDE REGEX "/Shared/vst3/(webhelper|vst3entry)/")

add_library(brelm_engine_obj OBJECT ${BRELM_ENGINE_SOURCES})
target_include_directories(brelm_engine_obj PUBLIC
  ${CMAKE_SOURCE_DIR}/Shared/vst3
  ${CMAKE_SOURCE_DIR}/vst3/Source
  ${CMAKE_SOURCE_DIR}/modules
  $<TARGET_PROPERTY:juce_shared,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(brelm_engine_obj PUBLIC $<TARGET_PROPERTY:juce_shared,INTERFACE_COMPILE_DEFINITIONS>)
target_compile_options(brelm_engine_obj PRIVATE -Wall -Wextra -Wshadow -Wno-unused-parameter)
target_link_libraries(brelm_engine_obj PRIVATE juce::juce_recommended_config_flags)
set_target_properties(brelm_engine_obj PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
if(BRELM_SANITIZE STREQUAL "thread")
  target_compile_options(brelm_engine_obj PUBLIC -fsanitize=thread)
elseif(BRELM_SANITIZE STREQUAL "address")
  target_compile_options(brelm_engine_obj PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer)
elseif(BRELM_SANITIZE STREQUAL "fuzzer")
  target_compile_options(brelm_engine_obj PUBLIC -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  # The signal loops of the modules and the shared DSP are not what the fuzzers explore: without
  # libFuzzer's comparison tracing there they run several times faster.
  set(dsp_sources ${BRELM_ENGINE_SOURCES})
  list(FILTER dsp_sources INCLUDE REGEX "/(modules|Shared/vst3/dsp)/")
  set_source_files_properties(${dsp_sources} PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
  target_compile_options(brelm_engine_obj PRIVATE
    -fsanitize-coverage-ignorelist=${CMAKE_SOURCE_DIR}/tests/fuzz/engine-coverage-ignore.txt)
endif()
if(COMMAND brelm_add_page_data)
  brelm_add_page_data(brelm_engine_obj)
endif()

add_library(brelm_engine STATIC $<TARGET_OBJECTS:brelm_engine_obj>)
target_include_directories(brelm_engine PUBLIC
  ${CMAKE_SOURCE_DIR}/Shared/vst3
  ${CMAKE_SOURCE_DIR}/vst3/Source
  ${CMAKE_SOURCE_DIR}/modules)
target_link_libraries(brelm_engine PUBLIC juce_shared)
