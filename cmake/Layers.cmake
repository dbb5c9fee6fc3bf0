# The program's layers, each a folder of src/ and a static library, each linking only the one below:
#   app (torvix_app) -> wizard (torvix_wizard) -> engine (torvix_core) -> MIDI (torvix_midi)
#   command line (torvix_cli) -> engine
# An executable's own sources are its entry point only.

function(torvix_add_layer name folder)
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PRIVATE juce::juce_recommended_warning_flags)
  target_compile_options(${name} PRIVATE -Werror=return-type)
endfunction()

torvix_add_layer(torvix_midi midi)
target_link_libraries(torvix_midi PUBLIC torvix_juce_core)

# Catalogue documents are parsed by expat and firmware is fetched with libcurl: both come from the system.
find_package(EXPAT REQUIRED)
find_package(CURL REQUIRED)
# Signatures of the firmware catalogue are checked with libsodium.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
if(WIN32)
  # Linked statically there: its header must not declare the functions as imported from a DLL.
  target_compile_definitions(PkgConfig::SODIUM INTERFACE SODIUM_STATIC)
endif()
configure_file(src/core/BuildSettings.h.in "${PROJECT_BINARY_DIR}/generated/BuildSettings.h" @ONLY)
torvix_add_layer(torvix_core core)
target_include_directories(torvix_core PUBLIC "${PROJECT_BINARY_DIR}/generated")
target_link_libraries(torvix_core PUBLIC torvix_midi PRIVATE EXPAT::EXPAT CURL::libcurl PkgConfig::SODIUM)

torvix_add_layer(torvix_wizard wizard)
target_link_libraries(torvix_wizard PUBLIC torvix_core torvix_juce_gui)

# The window's icon is the desktop entry's, compiled in.
file(READ packaging/trellan-upgrader.svg TORVIX_ICON_SVG)
configure_file(src/app/ApplicationIconSvg.h.in "${PROJECT_BINARY_DIR}/generated/ApplicationIconSvg.h" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/trellan-upgrader.svg)
torvix_add_layer(torvix_app app)
target_link_libraries(torvix_app PUBLIC torvix_wizard)

add_executable(TrellanUpgrader apps/upgrader/Main.cpp)
target_link_libraries(TrellanUpgrader PRIVATE torvix_app juce::juce_recommended_warning_flags)
# A window program on Windows: it opens no console window of its own.
set_target_properties(TrellanUpgrader PROPERTIES WIN32_EXECUTABLE ON)

# The command-line upgrader, on the engine alone: it needs no display and loads no window library.
# Its JSON output is written by nlohmann-json, which escapes every control character as JSON requires.
find_package(CLI11 CONFIG REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
torvix_add_layer(torvix_cli cli)
target_link_libraries(torvix_cli PUBLIC torvix_core nlohmann_json::nlohmann_json PRIVATE CLI11::CLI11)

add_executable(trellan-upgrade apps/cli/Main.cpp)
target_link_libraries(trellan-upgrade PRIVATE torvix_cli juce::juce_recommended_warning_flags)

# The maker's tool for the firmware catalogue, on the engine alone; it is not part of the user's package.
torvix_add_layer(torvix_catalogue catalogue)
target_link_libraries(torvix_catalogue PUBLIC torvix_core PRIVATE CLI11::CLI11)
add_executable(trellan-catalogue apps/catalogue/Main.cpp)
target_link_libraries(trellan-catalogue PRIVATE torvix_catalogue juce::juce_recommended_warning_flags)
