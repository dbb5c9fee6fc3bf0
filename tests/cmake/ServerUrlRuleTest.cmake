# The build setting's rule for the firmware server's URL, case by case: cmake -P ServerUrlRuleTest.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ServerUrlRule.cmake)

set(accepted
    "https://firmware.torvix.example/trellan/"
    "https://firmware.torvix.example/"
    "HTTPS://Firmware.Torvix.Example:8443/a/b/"
    "https://[2001:db8::7]/fw/"
    "http://127.0.0.1:18778/"
    "http://127.255.0.9/fw/"
    "http://localhost:8080/"
    "http://[::1]:8080/")
set(refused
    ""
    "127.0.0.1:18778/"
    "ftp://firmware.torvix.example/"
    "https://firmware.torvix.example/trellan"
    "https://firmware.torvix.example"
    "http://127.0.0.1:18778"
    "http://firmware.torvix.example/"
    "http://10.0.0.1/"
    "http://127.0.0.256/"
    "http://localhost.torvix.example/"
    "https://user:secret@firmware.torvix.example/"
    "https:///trellan/"
    "https://firmware.torvix.example:0/"
    "https://firmware.torvix.example:65536/"
    "https://firmware.torvix.example:x/"
    "https://firmware.torvix.example/a b/"
    "https://firmware.torvix.example/?v=1/"
    "https://firmware.torvix.example/#top/")

set(failures 0)
foreach(url IN LISTS accepted)
  torvix_server_url_refusal("${url}" reason)
  if(reason)
    message("wrongly refused: '${url}': ${reason}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
foreach(url IN LISTS refused)
  torvix_server_url_refusal("${url}" reason)
  if(NOT reason)
    message("wrongly accepted: '${url}'")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} URL(s) judged wrongly")
endif()
