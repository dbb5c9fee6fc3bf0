# The Debian package: the two programs, their desktop integration, manual page and copyright file.
install(TARGETS TrellanUpgrader trellan-upgrade RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT application)

# The command line's manual page, made from its own --help and --version, with a section for each command
# taken from that command's help, its exit status and examples.
find_program(HELP2MAN_PROGRAM help2man REQUIRED)
set(TORVIX_CLI_MAN_PAGE "${PROJECT_BINARY_DIR}/trellan-upgrade.1.gz")
set(TORVIX_CLI_MAN_INCLUDE "${PROJECT_BINARY_DIR}/trellan-upgrade.h2m")
add_custom_command(
  OUTPUT "${TORVIX_CLI_MAN_PAGE}"
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/make-man-include.sh $<TARGET_FILE:trellan-upgrade>
          ${PROJECT_SOURCE_DIR}/packaging/trellan-upgrade.h2m "${TORVIX_CLI_MAN_INCLUDE}"
  COMMAND ${HELP2MAN_PROGRAM} --no-info --no-discard-stderr
          --name "write new firmware into Trellan Olvex USB-MIDI controllers"
          --include "${TORVIX_CLI_MAN_INCLUDE}"
          --output "${PROJECT_BINARY_DIR}/trellan-upgrade.1" $<TARGET_FILE:trellan-upgrade>
  COMMAND gzip -9nf "${PROJECT_BINARY_DIR}/trellan-upgrade.1"
  DEPENDS trellan-upgrade scripts/make-man-include.sh packaging/trellan-upgrade.h2m
  COMMENT "Making the manual page of trellan-upgrade")
add_custom_target(trellan-upgrade-man ALL DEPENDS "${TORVIX_CLI_MAN_PAGE}")
install(FILES "${TORVIX_CLI_MAN_PAGE}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT application)
install(FILES packaging/trellan-upgrader.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT application)
install(FILES packaging/trellan-upgrader.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT application)
install(FILES LICENSE RENAME copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/trellan-upgrader COMPONENT application)

set(CPACK_GENERATOR DEB)
# Lines of the extended description stay short, as Debian's control format wants them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Trellan-M&X Olvex Upgrader writes new firmware into the Trellan-M Olvex,\n"
  "Trellan-X Olvex V1 and Trellan-X Olvex 2.0 USB-MIDI controllers over MIDI.\n"
  "A wizard finds the connected controller, switches it to its firmware upgrade\n"
  "mode, fetches an image from the maker's server or takes a local file, and\n"
  "writes it into the controller. trellan-upgrade does the same from a\n"
  "terminal: it lists the ports, the versions on the server, and upgrades or\n"
  "recovers a controller in one command.")
set(CPACK_PACKAGE_CONTACT "Torvix Packaging <packaging@torvix.example>")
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

if(TORVIX_BUILD_TESTS)
  add_test(NAME package_installs_and_starts
           COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-package.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package_installs_and_starts PROPERTIES TIMEOUT 300)
endif()
