# Only the two programs, the upgrader and trellan-upgrade, and what the user's system needs around them
# belong to the package: a .deb on Linux (PackagingDebian.cmake), an installer on Windows
# (PackagingWindows.cmake). Every rule of those is in the "application" component and CPack installs that
# component alone, so libraries, tests and helper programs stay out even if someone gives them install
# rules later.
include(GNUInstallDirs)
# Installing and packaging take what is built and build nothing themselves: otherwise every cpack
# run would first bring the tests and everything else up to date.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The maker's catalogue tool installs only on request: cmake --install build --component maker
install(TARGETS trellan-catalogue RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT maker EXCLUDE_FROM_ALL)

# Every program, and all the package takes from the build: cpack builds nothing, so this comes first.
add_custom_target(programs)
add_dependencies(programs TrellanUpgrader trellan-upgrade trellan-catalogue TrellanSimulator trellan-upgrade-sim)

# The first rule of the package: without what it takes from the build, it says what to build.
function(torvix_require_built)
  set(quoted "")
  foreach(file IN LISTS ARGN)
    string(APPEND quoted " \"${file}\"")
  endforeach()
  install(CODE "
    foreach(built IN ITEMS ${quoted})
      if(NOT EXISTS \"\${built}\")
        message(FATAL_ERROR \"\${built} is not built yet: build the programs first, with
  cmake --build ${PROJECT_BINARY_DIR} --target programs\")
      endif()
    endforeach()" COMPONENT application)
endfunction()

set(CPACK_PACKAGE_NAME trellan-upgrader)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Torvix")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware upgrader for Trellan Olvex USB-MIDI controllers")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};application;/")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  include(PackagingWindows)
else()
  include(PackagingDebian)
endif()
include(CPack)
