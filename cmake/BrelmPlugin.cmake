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
