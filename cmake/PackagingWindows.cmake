# The Windows installer, made by CPack with Debian's NSIS: the two programs and the licence in a folder
# of Program Files, a Start-menu entry, and an uninstaller that takes all of it away again, its registry
# entries included.
set(TORVIX_WINDOWS_PROGRAM_FOLDER .)
torvix_require_built($<TARGET_FILE:TrellanUpgrader> $<TARGET_FILE:trellan-upgrade>)
install(TARGETS TrellanUpgrader trellan-upgrade RUNTIME DESTINATION ${TORVIX_WINDOWS_PROGRAM_FOLDER}
        COMPONENT application)
install(FILES LICENSE RENAME LICENSE.txt DESTINATION ${TORVIX_WINDOWS_PROGRAM_FOLDER} COMPONENT application)

set(TORVIX_PRODUCT_NAME "Trellan-M&X Olvex Upgrader")
set(CPACK_GENERATOR NSIS)
# The NSIS lines below carry quotes and backslashes: CPack writes them out as they are written here.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Trellan Olvex Upgrader")
# The same key for every version, so that installing a new version first removes the old one.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY TrellanUpgrader)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_EXECUTABLES TrellanUpgrader "${TORVIX_PRODUCT_NAME}")

set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY ${TORVIX_WINDOWS_PROGRAM_FOLDER})
set(CPACK_NSIS_PACKAGE_NAME "${TORVIX_PRODUCT_NAME}")
set(CPACK_NSIS_DISPLAY_NAME "${TORVIX_PRODUCT_NAME}")
# A 64-bit installer: it runs wherever the programs run (Wine without its 32-bit half too) and writes
# the registry view Windows lists 64-bit programs from.
# Dialog labels take a single & as the mark of a shortcut key: the second form of the name doubles it.
string(REPLACE "&" "&&" product_name_in_labels "${TORVIX_PRODUCT_NAME}")
# Then what it asks about an upgrader installed already, and removes it with (InstalledBefore.nsh).
string(CONCAT CPACK_NSIS_DEFINES
  "Target amd64-unicode\n"
  "Name \"${TORVIX_PRODUCT_NAME}\" \"${product_name_in_labels}\"\n"
  "!define TORVIX_VERSION \"${PROJECT_VERSION}\"\n"
  "!define TORVIX_UNINSTALL_KEY \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}\"\n"
  "!include \"${PROJECT_SOURCE_DIR}/packaging/windows/InstalledBefore.nsh\"")
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "Call TorvixRemoveInstalled")
set(CPACK_NSIS_MUI_ICON "${TORVIX_WINDOWS_ICON}")
set(CPACK_NSIS_MUI_UNIICON "${TORVIX_WINDOWS_ICON}")
set(CPACK_NSIS_INSTALLED_ICON_NAME TrellanUpgrader.exe)
# The last page offers to start the upgrader.
set(CPACK_NSIS_MUI_FINISHPAGE_RUN TrellanUpgrader.exe)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
set(CPACK_NSIS_URL_INFO_ABOUT "https://${TORVIX_WEBSITE_ADDRESS}")
set(CPACK_NSIS_CONTACT "packaging@torvix.example")
# CPack's uninstaller removes the program's key under the maker's but leaves the maker's key, now empty.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
    "DeleteRegKey SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}\"
  DeleteRegKey /ifempty SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\"")
