# Language level, build type, compiler cache, sanitizers and the facts a build bakes into the programs.

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

set(TORVIX_FIRMWARE_SERVER_URL "https://firmware.torvix.example/trellan/"
    CACHE STRING "Base URL of the firmware server (https, or plain http to this machine; ending in /)")
set(TORVIX_FIRMWARE_PUBLIC_KEY ""
    CACHE STRING "The maker's minisign public key (its base64 line); when set, only a catalogue signed with it counts")
set(TORVIX_FIRMWARE_OLDEST_SIGNATURE "0"
    CACHE STRING "Signing time (seconds since 1970) of the catalogue current at release; older signatures are refused; 0: off")
include(${CMAKE_CURRENT_LIST_DIR}/SignatureSettingsRule.cmake)
torvix_public_key_refusal("${TORVIX_FIRMWARE_PUBLIC_KEY}" public_key_refusal)
if(public_key_refusal)
  message(FATAL_ERROR "TORVIX_FIRMWARE_PUBLIC_KEY '${TORVIX_FIRMWARE_PUBLIC_KEY}' is refused: ${public_key_refusal}")
endif()
torvix_oldest_signature_refusal("${TORVIX_FIRMWARE_OLDEST_SIGNATURE}" "${TORVIX_FIRMWARE_PUBLIC_KEY}"
                                oldest_signature_refusal)
if(oldest_signature_refusal)
  message(FATAL_ERROR
          "TORVIX_FIRMWARE_OLDEST_SIGNATURE '${TORVIX_FIRMWARE_OLDEST_SIGNATURE}' is refused: ${oldest_signature_refusal}")
endif()
set(TORVIX_WEBSITE_ADDRESS "www.torvix.example"
    CACHE STRING "Web-site address quoted in the Load File instruction")
set(TORVIX_TEST_MODE_KEY "T" CACHE STRING "Letter key that toggles test mode")
set(TORVIX_COPYRIGHT_YEARS "2026" CACHE STRING "Copyright years shown in the About box")
set(TORVIX_COPYRIGHT_HOLDER "Torvix" CACHE STRING "Copyright holder shown in the About box")

if(NOT TORVIX_TEST_MODE_KEY MATCHES "^[A-Za-z]$")
  message(FATAL_ERROR "TORVIX_TEST_MODE_KEY must be one letter, not '${TORVIX_TEST_MODE_KEY}'")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ServerUrlRule.cmake)
torvix_server_url_refusal("${TORVIX_FIRMWARE_SERVER_URL}" server_url_refusal)
if(server_url_refusal)
  message(FATAL_ERROR "TORVIX_FIRMWARE_SERVER_URL '${TORVIX_FIRMWARE_SERVER_URL}' is refused: ${server_url_refusal}")
endif()

option(TORVIX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TORVIX_TSAN "Build with ThreadSanitizer" OFF)
option(TORVIX_BUILD_TESTS "Build the test binaries" ON)
option(TORVIX_BUILD_BENCHMARKS "Build the benchmarks" OFF)
option(TORVIX_FUZZ "Build the libFuzzer targets, with AddressSanitizer and UBSan (clang only)" OFF)

if(TORVIX_SANITIZE AND TORVIX_TSAN)
  message(FATAL_ERROR "TORVIX_SANITIZE and TORVIX_TSAN cannot be combined")
endif()
if(TORVIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TORVIX_FUZZ needs clang (scripts/fuzz.sh sets it up)")
  endif()
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TORVIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TORVIX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The programs read what a server and USB devices send: on Linux they get the hardening Debian builds its
# own packages with (checked buffer functions, stack protection, symbols resolved at start and then made
# read-only). The sanitizer builds have checks of their own, and the checked functions need the optimiser.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT (TORVIX_SANITIZE OR TORVIX_TSAN OR TORVIX_FUZZ))
  add_compile_options(-fstack-protector-strong $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
