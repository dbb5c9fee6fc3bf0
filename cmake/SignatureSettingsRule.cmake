# The rules for the build settings of the catalogue's signature, kept here so that a test can run them
# case by case.

# Sets out_var to why the public key is refused, or to "" when it is accepted (an empty key is: nothing
# is signed). A minisign public key's line is 42 bytes in base64, 56 characters without padding: "Ed",
# the 8-byte key id and the 32-byte key. "Ed" makes its first characters RW and one of Q, R, S or T.
function(torvix_public_key_refusal key out_var)
  string(LENGTH "${key}" length)
  set(reason "")
  if(NOT key STREQUAL "" AND (NOT key MATCHES "^RW[QRST][A-Za-z0-9+/]+$" OR NOT length EQUAL 56))
    string(CONCAT reason "it is not a minisign public key: give the second line of the maker's "
                         "minisign.pub, 56 base64 characters starting with RW")
  endif()
  set(${out_var} "${reason}" PARENT_SCOPE)
endfunction()

# Sets out_var to why the oldest signing time is refused, or to "": 0 (off) or a number of seconds since
# 1970 no later than the year 9999, in plain decimal digits (a leading zero would read as octal in C++).
function(torvix_oldest_signature_refusal seconds key out_var)
  string(LENGTH "${seconds}" length)
  set(reason "")
  if(NOT seconds MATCHES "^(0|[1-9][0-9]*)$" OR length GREATER 12 OR seconds GREATER 253402300799)
    string(CONCAT reason "it must be a number of seconds since 1970: the timestamp: that minisign -V "
                         "prints for the catalogue current at release, or 0")
  elseif(NOT seconds STREQUAL "0" AND key STREQUAL "")
    set(reason "it needs TORVIX_FIRMWARE_PUBLIC_KEY: without a key nothing is signed")
  endif()
  set(${out_var} "${reason}" PARENT_SCOPE)
endfunction()
