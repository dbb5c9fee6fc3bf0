# What the tests, the simulators and the benchmarks stand on in place of hardware and the maker's server:
# the emulated controller, the virtual MIDI bus, the HTTP servers on the loopback interface and the
# simulation that wires them together. No
# shipped program links it. The emulator keeps its own copy of every protocol byte, so that it checks
# the engine rather than repeating it.

find_package(Threads REQUIRED)
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
add_library(torvix_httplib INTERFACE)
target_include_directories(torvix_httplib SYSTEM INTERFACE ${HTTPLIB_INCLUDE_DIR})
if(WIN32)
  # The single header of the source package, with Windows sockets and without TLS: there is no OpenSSL
  # for MinGW, so the HTTPS test servers are Linux's.
  target_link_libraries(torvix_httplib INTERFACE ws2_32)
else()
  # cpp-httplib from Debian is a compiled library with no CMake package: pkg-config gives the library
  # and the options it was built with, which its header must see too.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  target_link_libraries(torvix_httplib INTERFACE PkgConfig::HTTPLIB)
endif()

torvix_add_layer(torvix_testkit testkit)
# The simulation's catalogue is signed with libsodium, as minisign signs.
target_link_libraries(torvix_testkit PUBLIC torvix_midi PRIVATE torvix_httplib Threads::Threads PkgConfig::SODIUM)

# What each fuzzer feeds its input to, in a library of its own: the test suite replays the kept corpus
# through the same functions.
add_library(torvix_fuzz_targets STATIC fuzz/FuzzTargets.cpp)
target_include_directories(torvix_fuzz_targets PUBLIC fuzz)
target_link_libraries(torvix_fuzz_targets PUBLIC torvix_core PRIVATE juce::juce_recommended_warning_flags)
if(TORVIX_FUZZ)
  add_subdirectory(fuzz)
endif()
