# JUCE's modules, each compiled once: torvix_juce_core holds what runs without a window (core, events,
# data structures, MIDI, cryptography) and torvix_juce_gui adds the graphics and widget modules on top
# of it. The engine links only the first, so nothing in it can reach for a window.

find_package(JUCE 7.0.5 CONFIG REQUIRED)

# A static library made of the modules' own sources. JUCE's module targets would each pull in the
# sources of every module they depend on, so the sources, definitions and system libraries are taken
# from them one by one instead.
function(torvix_add_juce_library name)
  add_library(${name} STATIC)
  foreach(module IN LISTS ARGN)
    get_target_property(sources juce::${module} INTERFACE_SOURCES)
    get_target_property(definitions juce::${module} INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(links juce::${module} INTERFACE_LINK_LIBRARIES)
    target_sources(${name} PRIVATE ${sources})
    target_compile_definitions(${name} PUBLIC ${definitions})
    foreach(link IN LISTS links)
      if(NOT link MATCHES "^juce_[a-z_]+$")
        target_link_libraries(${name} PUBLIC ${link})
      endif()
    endforeach()
  endforeach()
  target_include_directories(${name} SYSTEM PUBLIC $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(${name} PUBLIC juce::juce_recommended_config_flags)
endfunction()

torvix_add_juce_library(torvix_juce_core
  juce_core juce_events juce_data_structures juce_audio_basics juce_audio_devices juce_cryptography)
if(WIN32)
  # Debian's JUCE has no bundled zlib: MinGW's static one takes its place.
  find_package(ZLIB REQUIRED)
  target_link_libraries(torvix_juce_core PUBLIC ZLIB::ZLIB)
else()
  target_link_libraries(torvix_juce_core PUBLIC juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
endif()
target_compile_definitions(torvix_juce_core
  PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_APPLICATION_NAME_STRING="TrellanM&X Olvex Konfa"
    JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")

torvix_add_juce_library(torvix_juce_gui juce_graphics juce_gui_basics juce_gui_extra)
target_link_libraries(torvix_juce_gui PUBLIC torvix_juce_core)
if(WIN32)
  # Nor bundled image libraries: those built from Debian's sources take their place.
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  target_link_libraries(torvix_juce_gui PUBLIC PNG::PNG JPEG::JPEG)
  target_compile_definitions(torvix_juce_gui PUBLIC JUCE_INCLUDE_PNGLIB_CODE=0 JUCE_INCLUDE_JPEGLIB_CODE=0)
  get_target_property(graphics_sources juce::juce_graphics INTERFACE_SOURCES)
  list(FILTER graphics_sources INCLUDE REGEX "juce_graphics\\.cpp$")
  set_source_files_properties(${graphics_sources} TARGET_DIRECTORY torvix_juce_gui PROPERTIES COMPILE_OPTIONS
    "-include;${PROJECT_SOURCE_DIR}/packaging/windows/JuceJpegBoolean.h")
else()
  target_link_libraries(torvix_juce_gui PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
