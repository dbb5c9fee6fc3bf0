# The rule for the firmware server's base URL that the engine applies at run time
# (ServerUrlHelpers::checkBaseUrl), here for the build setting: https://host[:port]/path/ ending in /,
# or plain http only to this machine (127.0.0.0/8, [::1], localhost). No user name or password, query,
# fragment, space or control character.

# Sets out_var to why the URL is refused, or to "" when it is accepted.
function(torvix_server_url_refusal url out_var)
  set(octet [=[(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])]=])
  set(host [=[([A-Za-z0-9_.-]+|\[[0-9A-Fa-f:.]+\])]=])
  set(loopback "(localhost|127\\.${octet}\\.${octet}\\.${octet}|\\[::1\\])")
  set(port [=[(:([1-9][0-9]?[0-9]?[0-9]?|[1-5][0-9][0-9][0-9][0-9]|6[0-4][0-9][0-9][0-9]|65[0-4][0-9][0-9]|655[0-2][0-9]|6553[0-5]))?]=])
  # Path segments of unreserved, percent-encoded and sub-delimiter characters, ending in /.
  set(path [=[/([A-Za-z0-9._~%!$&'()*+,;=:-]*/)*]=])

  set(scheme "")
  if(url MATCHES "^([A-Za-z]+)://(.*)$")
    string(TOLOWER "${CMAKE_MATCH_1}" scheme)
    set(rest "${CMAKE_MATCH_2}")
  endif()

  set(reason "")
  if(scheme STREQUAL "https")
    if(NOT rest MATCHES "^${host}${port}${path}$")
      set(reason "it must be https://host[:port]/path/ ending in /, without a user name, query or fragment")
    endif()
  elseif(scheme STREQUAL "http")
    string(TOLOWER "${rest}" rest)
    if(NOT rest MATCHES "^${loopback}${port}${path}$")
      set(reason "plain http:// is allowed only to this machine (127.0.0.1, [::1], localhost) and must end in /")
    endif()
  else()
    set(reason "it must start with https://")
  endif()
  set(${out_var} "${reason}" PARENT_SCOPE)
endfunction()
