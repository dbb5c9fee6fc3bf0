# The Debian package: the two programs, their desktop integration and manual pages, and the documents
# Debian asks of every package (copyright, changelog), checked with lintian by scripts/check-package.sh.
set(CPACK_PACKAGE_CONTACT "Torvix Packaging <packaging@torvix.example>")
set(TORVIX_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})

set(TORVIX_CHANGELOG "${PROJECT_BINARY_DIR}/debian/changelog.gz")
torvix_require_built($<TARGET_FILE:TrellanUpgrader> $<TARGET_FILE:trellan-upgrade>
                     "${PROJECT_BINARY_DIR}/TrellanUpgrader.1.gz" "${PROJECT_BINARY_DIR}/trellan-upgrade.1.gz"
                     "${TORVIX_CHANGELOG}")
install(TARGETS TrellanUpgrader trellan-upgrade RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT application)
# What Debian's own packages lose when stripped: the compiler's version notes.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program TrellanUpgrader trellan-upgrade)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()" COMPONENT application)

# A manual page for each program, made from its own --help and --version by help2man.
find_program(HELP2MAN_PROGRAM help2man REQUIRED)
function(torvix_add_man_page target name_line)
  set(page "${PROJECT_BINARY_DIR}/${target}.1.gz")
  add_custom_command(
    OUTPUT "${page}"
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/make-man-page.sh $<TARGET_FILE:${target}> "${name_line}"
            ${PROJECT_SOURCE_DIR}/packaging/${target}.h2m "${page}" ${ARGN}
    DEPENDS ${target} scripts/make-man-page.sh packaging/${target}.h2m
    COMMENT "Making the manual page of ${target}")
  add_custom_target(${target}-man ALL DEPENDS "${page}")
  add_dependencies(programs ${target}-man)
  install(FILES "${page}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT application)
endfunction()
torvix_add_man_page(TrellanUpgrader "write new firmware into Trellan Olvex USB-MIDI controllers, in a window")
torvix_add_man_page(trellan-upgrade "write new firmware into Trellan Olvex USB-MIDI controllers"
                    list versions upgrade recover)

install(FILES packaging/trellan-upgrader.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT application)
install(FILES packaging/trellan-upgrader.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT application)

# The copyright file in Debian's machine-readable format, naming the system's copy of the GPL.
configure_file(packaging/debian/copyright.in "${PROJECT_BINARY_DIR}/debian/copyright" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/debian/copyright" DESTINATION ${TORVIX_PACKAGE_DOC_DIR} COMPONENT application)
add_custom_command(
  OUTPUT "${TORVIX_CHANGELOG}"
  COMMAND gzip -9n <${PROJECT_SOURCE_DIR}/packaging/debian/changelog >"${TORVIX_CHANGELOG}"
  DEPENDS packaging/debian/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(debian-changelog ALL DEPENDS "${TORVIX_CHANGELOG}")
add_dependencies(programs debian-changelog)
install(FILES "${TORVIX_CHANGELOG}" DESTINATION ${TORVIX_PACKAGE_DOC_DIR} COMPONENT application)
install(FILES packaging/debian/lintian-overrides RENAME ${CPACK_PACKAGE_NAME}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT application)

set(CPACK_GENERATOR DEB)
# Lines of the extended description stay short, as Debian's control format wants them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Trellan-M&X Olvex Upgrader writes new firmware into the Trellan-M Olvex,\n"
  "Trellan-X Olvex and Trellan-X Olvex 2.0 USB-MIDI controllers over MIDI.\n"
  "A wizard finds the connected controller, switches it to its firmware upgrade\n"
  "mode, fetches an image from the maker's server or takes a local file, and\n"
  "writes it into the controller. trellan-upgrade does the same from a\n"
  "terminal: it lists the ports, the versions on the server, and upgrades or\n"
  "recovers a controller in one command.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_PACKAGE_NAME ${CPACK_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${TORVIX_WEBSITE_ADDRESS}")
find_program(DPKG_PROGRAM dpkg)
if(DPKG_PROGRAM)
  execute_process(COMMAND ${DPKG_PROGRAM} --print-architecture
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X libraries with dlopen, so dpkg-shlibdeps cannot see them: name them here.
# Every HTTPS request to the firmware server needs the system's certificate authorities.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libxrender1")
# aconnect lists the MIDI ports, which the troubleshooting steps ask for.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "alsa-utils")

if(TORVIX_BUILD_TESTS)
  add_test(NAME package_installs_and_starts
           COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-package.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package_installs_and_starts PROPERTIES TIMEOUT 300)
endif()
