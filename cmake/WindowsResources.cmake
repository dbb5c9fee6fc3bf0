# Every Windows program carries the application icon and a version resource taken from project(VERSION),
# so that Explorer, the Start menu and the installer's list of programs show both.

if(NOT WIN32)
  return()
endif()

# The icon is made from the desktop entry's picture with Debian's librsvg and icoutils: the small sizes
# as bitmaps, 256 pixels as PNG, as Windows expects in an .ico.
find_program(RSVG_CONVERT_PROGRAM rsvg-convert REQUIRED)
find_program(ICOTOOL_PROGRAM icotool REQUIRED)
set(TORVIX_WINDOWS_ICON "${PROJECT_BINARY_DIR}/generated/trellan-upgrader.ico")
set(icon_source "${PROJECT_SOURCE_DIR}/packaging/trellan-upgrader.svg")
set(icon_folder "${PROJECT_BINARY_DIR}/generated/icon")
set(render_commands)
set(bitmaps)
foreach(size IN ITEMS 16 24 32 48 64 256)
  list(APPEND render_commands COMMAND ${RSVG_CONVERT_PROGRAM} -w ${size} -h ${size} -o "${icon_folder}/${size}.png"
       "${icon_source}")
  if(NOT size EQUAL 256)
    list(APPEND bitmaps "${icon_folder}/${size}.png")
  endif()
endforeach()
add_custom_command(
  OUTPUT "${TORVIX_WINDOWS_ICON}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${icon_folder}"
  ${render_commands}
  COMMAND ${ICOTOOL_PROGRAM} -c -o "${TORVIX_WINDOWS_ICON}" ${bitmaps} -r "${icon_folder}/256.png"
  DEPENDS "${icon_source}"
  COMMENT "Making the Windows icon"
  VERBATIM)
add_custom_target(torvix_windows_icon DEPENDS "${TORVIX_WINDOWS_ICON}")

# A version such as 1.11 becomes 1,11,0,0 in the resource's numeric fields.
set(TORVIX_RC_VERSION_COMMAS)
foreach(number IN ITEMS "${PROJECT_VERSION_MAJOR}" "${PROJECT_VERSION_MINOR}" "${PROJECT_VERSION_PATCH}"
                        "${PROJECT_VERSION_TWEAK}")
  if(number STREQUAL "")
    set(number 0)
  endif()
  list(APPEND TORVIX_RC_VERSION_COMMAS ${number})
endforeach()
list(JOIN TORVIX_RC_VERSION_COMMAS "," TORVIX_RC_VERSION_COMMAS)

function(torvix_add_windows_resources target description)
  set(TORVIX_RC_TARGET ${target})
  set(TORVIX_RC_FILE_NAME ${target}.exe)
  set(TORVIX_RC_DESCRIPTION "${description}")
  set(rc_file "${PROJECT_BINARY_DIR}/generated/${target}.rc")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/VersionInfo.rc.in" "${rc_file}" @ONLY)
  set_source_files_properties("${rc_file}" PROPERTIES OBJECT_DEPENDS "${TORVIX_WINDOWS_ICON}")
  target_sources(${target} PRIVATE "${rc_file}")
  add_dependencies(${target} torvix_windows_icon)
endfunction()

torvix_add_windows_resources(TrellanUpgrader "Trellan-M&X Olvex Upgrader")
torvix_add_windows_resources(trellan-upgrade "Trellan-M&X Olvex Upgrader, command line")
torvix_add_windows_resources(trellan-catalogue "Firmware catalogue tool of the Trellan Olvex controllers")
torvix_add_windows_resources(TrellanSimulator "Trellan-M&X Olvex Upgrader against an emulated controller")
torvix_add_windows_resources(trellan-upgrade-sim "trellan-upgrade against an emulated controller")
