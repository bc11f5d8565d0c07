# The VST3 plug-in "Verdane Brelm.vst3" and the standalone program "Verdane Brelm".

juce_add_plugin(VerdaneBrelm
  PRODUCT_NAME "Verdane Brelm"
  COMPANY_NAME "Orvell"
  BUNDLE_ID "com.orvell.verdanebrelm"
  PLUGIN_MANUFACTURER_CODE Orvl
  PLUGIN_CODE Vbrm
  FORMATS VST3 Standalone
  IS_SYNTH FALSE
  NEEDS_MIDI_INPUT FALSE
  NEEDS_MIDI_OUTPUT FALSE
  IS_MIDI_EFFECT FALSE
  EDITOR_WANTS_KEYBOARD_FOCUS TRUE
  VST3_CATEGORIES Fx Tools
  COPY_PLUGIN_AFTER_BUILD FALSE)

target_sources(VerdaneBrelm PRIVATE $<TARGET_OBJECTS:brelm_engine_obj>)
target_include_directories(VerdaneBrelm PRIVATE
  ${CMAKE_SOURCE_DIR}/Shared/vst3
  ${CMAKE_SOURCE_DIR}/vst3/Source
  ${CMAKE_SOURCE_DIR}/modules)
target_compile_definitions(VerdaneBrelm PUBLIC ${BRELM_JUCE_DEFINITIONS})
target_link_libraries(VerdaneBrelm
  PRIVATE ${BRELM_JUCE_MODULES}
  PUBLIC juce::juce_recommended_config_flags)

# The VST3 entry point: JUCE's factory, compiled under another name, behind one of our own that
# serves hosts sending blocks longer than they announced (see Shared/vst3/vst3entry/).
if(TARGET VerdaneBrelm_VST3)
  get_target_property(brelm_vst3_wrapper juce::juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
  list(FILTER brelm_vst3_wrapper INCLUDE REGEX "juce_audio_plugin_client_VST3[.]cpp$")
  set_source_files_properties(${brelm_vst3_wrapper} PROPERTIES
    COMPILE_DEFINITIONS GetPluginFactory=brelmJuceVst3Factory)
  file(GLOB BRELM_VST3_ENTRY_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Shared/vst3/vst3entry/*.cpp)
  target_sources(VerdaneBrelm_VST3 PRIVATE ${BRELM_VST3_ENTRY_SOURCES})
  get_target_property(brelm_juce_modules juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
  set(BRELM_VST3_SDK ${brelm_juce_modules}/juce_audio_processors/format_types/VST3_SDK CACHE INTERNAL "")
  target_include_directories(VerdaneBrelm_VST3 PRIVATE ${BRELM_VST3_SDK} ${CMAKE_SOURCE_DIR}/Shared/vst3/vst3entry)
  set_source_files_properties(${BRELM_VST3_ENTRY_SOURCES} PROPERTIES
    COMPILE_OPTIONS "-Wall;-Wextra;-Wshadow")
endif()
