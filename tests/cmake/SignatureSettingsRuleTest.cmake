# The build settings' rules for the catalogue's signature, case by case: cmake -P SignatureSettingsRuleTest.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/SignatureSettingsRule.cmake)

set(key "RWSxN69+oYaWmNOa21Vf95rPoYEL0toPPxyCHLEl4UtkwRTnSZSZckVe") # a minisign.pub's second line
string(SUBSTRING "${key}" 3 -1 tail)
set(accepted_keys "" "${key}" "RWQ${tail}" "RWR${tail}" "RWT${tail}")
set(refused_keys
    "RWQ"
    "RW"
    "${key}A"                                                   # 57 characters
    "RWSxN69+oYaWmNOa21Vf95rPoYEL0toPPxyCHLEl4UtkwRTnSZSZckV"    # 55
    "RWSxN69+oYaWmNOa21Vf95rPoYEL0toPPxyCHLEl4UtkwRTnSZSZck=="   # padded: 40 bytes
    "RWA${tail}"                                                # decodes to "E`", not "Ed"
    "RWU${tail}"
    "RVS${tail}"
    "rwS${tail}"
    " ${key}"
    "RWSxN69-oYaWmNOa21Vf95rPoYEL0toPPxyCHLEl4UtkwRTnSZSZckVe"   # base64url's alphabet
    "untrusted comment: minisign public key 9896")

# Seconds, and whether a key is set.
set(accepted_times "0|" "0|${key}" "1|${key}" "1767225600|${key}" "253402300799|${key}")
set(refused_times
    "1767225600|"
    "|${key}"
    "-1|${key}"
    "01767225600|${key}"
    "1767225600.5|${key}"
    "1e9|${key}"
    " 1767225600|${key}"
    "253402300800|${key}"
    "9999999999999|${key}"
    "2026-01-01|${key}")

set(failures 0)
macro(judge what expected reason)
  if(expected STREQUAL "accepted" AND reason)
    message("wrongly refused: '${what}': ${reason}")
    math(EXPR failures "${failures} + 1")
  elseif(expected STREQUAL "refused" AND NOT reason)
    message("wrongly accepted: '${what}'")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

foreach(expected IN ITEMS accepted refused)
  foreach(each IN LISTS ${expected}_keys)
    torvix_public_key_refusal("${each}" reason)
    judge("${each}" ${expected} "${reason}")
  endforeach()
  foreach(each IN LISTS ${expected}_times)
    string(FIND "${each}" "|" bar)
    string(SUBSTRING "${each}" 0 ${bar} seconds)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${each}" ${after} -1 with_key)
    torvix_oldest_signature_refusal("${seconds}" "${with_key}" reason)
    judge("${each}" ${expected} "${reason}")
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} setting(s) judged wrongly")
endif()
