# The page: its files compiled into the engine as JUCE binary data, the fonts taken from the
# npm packages that tools/setup-debian.sh installs, and the browser helper program that shows
# the page in a process of its own (the only program linked with GTK and WebKit).

find_package(PkgConfig REQUIRED)
find_package(X11 REQUIRED)
pkg_check_modules(BRELM_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
# The helper alone asks EGL which OpenGL renderer it would get.
pkg_check_modules(BRELM_GL REQUIRED IMPORTED_TARGET egl glesv2)

set(BRELM_FONT_PACKAGES ${CMAKE_SOURCE_DIR}/node_modules)
set(BRELM_ITALIANA ${BRELM_FONT_PACKAGES}/@fontsource/italiana/files/italiana-latin-400-normal.woff2)
set(BRELM_MONTSERRAT ${BRELM_FONT_PACKAGES}/@fontsource-variable/montserrat/files/montserrat-latin-wght-normal.woff2)
foreach(font ${BRELM_ITALIANA} ${BRELM_MONTSERRAT})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "The page's fonts are missing (${font}): run tools/setup-debian.sh, or npm ci in ${CMAKE_SOURCE_DIR}")
  endif()
endforeach()

# The helper: a program of its own, built beside the plug-in and copied into each deliverable.
add_executable(brelm_webview
  ${CMAKE_SOURCE_DIR}/Shared/vst3/webhelper/BrelmWebHelper.cpp
  ${CMAKE_SOURCE_DIR}/Shared/vst3/webhelper/BrelmRendererProbe.cpp
  ${CMAKE_SOURCE_DIR}/Shared/vst3/webhelper/BrelmWindowWatch.cpp
  ${CMAKE_SOURCE_DIR}/Shared/vst3/OvWebRendering.cpp
  ${CMAKE_SOURCE_DIR}/Shared/vst3/OvWebWire.cpp)
target_include_directories(brelm_webview PRIVATE ${CMAKE_SOURCE_DIR}/Shared/vst3)
target_link_libraries(brelm_webview PRIVATE PkgConfig::BRELM_WEBKIT PkgConfig::BRELM_GL X11::X11)
target_compile_options(brelm_webview PRIVATE -Wall -Wextra -Wshadow -Wno-unused-parameter)
set_target_properties(brelm_webview PROPERTIES OUTPUT_NAME brelm-webview
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/webview)

# The page files: web/ and Shared/web/, and the fonts under the names the stylesheet uses
# (one variable Montserrat serves three weights).
function(brelm_add_page_data target)
  set(fonts ${CMAKE_BINARY_DIR}/page-fonts)
  configure_file(${BRELM_ITALIANA} ${fonts}/Italiana-n400.woff2 COPYONLY)
  foreach(weight 400 500 600)
    configure_file(${BRELM_MONTSERRAT} ${fonts}/Montserrat-n${weight}.woff2 COPYONLY)
  endforeach()
  file(GLOB page_files CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/web/*.html ${CMAKE_SOURCE_DIR}/web/*.css ${CMAKE_SOURCE_DIR}/web/*.js
    ${CMAKE_SOURCE_DIR}/Shared/web/*.js)
  # In the byte order of the resource names JUCE makes: "-" dropped, "." made "_".
  set(keyed)
  foreach(file ${fonts}/Italiana-n400.woff2 ${fonts}/Montserrat-n400.woff2
      ${fonts}/Montserrat-n500.woff2 ${fonts}/Montserrat-n600.woff2 ${page_files})
    get_filename_component(name ${file} NAME)
    string(REPLACE "-" "" name ${name})
    string(REPLACE "." "_" name ${name})
    list(APPEND keyed "${name}|${file}")
  endforeach()
  list(SORT keyed)
  set(all_files)
  foreach(entry ${keyed})
    string(REGEX REPLACE "^[^|]*[|]" "" file "${entry}")
    list(APPEND all_files ${file})
  endforeach()

  juce_add_binary_data(brelm_page_data NAMESPACE BrelmPage HEADER_NAME BrelmPageData.h SOURCES ${all_files})
  # JUCE's rule only watches its list of names; make an edited page file rebuild the data too.
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_brelm_page_data/JuceLibraryCode/BinaryData1.cpp
    APPEND DEPENDS ${all_files})
  set_target_properties(brelm_page_data PROPERTIES POSITION_INDEPENDENT_CODE ON)

  target_link_libraries(${target} PUBLIC brelm_page_data X11::X11)
endfunction()

# Puts the helper beside a target's program or library, copied after the target is linked; a
# rebuilt helper relinks the target, so that the copy never goes stale.
function(brelm_webview_beside target)
  add_dependencies(${target} brelm_webview)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:brelm_webview>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:brelm_webview> $<TARGET_FILE_DIR:${target}>/brelm-webview
    VERBATIM)
endfunction()

# After the engine and the plug-in exist: what links the engine objects gets the page data,
# and each deliverable gets the helper beside its program or library.
function(brelm_web_finish)
  target_link_libraries(brelm_engine PUBLIC brelm_page_data X11::X11)
  if(TARGET VerdaneBrelm)
    target_link_libraries(VerdaneBrelm PRIVATE brelm_page_data X11::X11)
    foreach(kind VST3 Standalone)
      if(TARGET VerdaneBrelm_${kind})
        brelm_webview_beside(VerdaneBrelm_${kind})
      endif()
    endforeach()
  endif()
endfunction()
