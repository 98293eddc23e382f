# Compares the library's defined dynamic symbols with the expected list and
# looks for static initialisers in its full symbol table.
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
                OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${dynamic}")
set(exported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+) ([A-Za-z]) ")
    set(name ${CMAKE_MATCH_1})
    string(REGEX REPLACE "@.*" "" name "${name}")
    list(APPEND exported ${name})
  endif()
endforeach()
list(SORT exported)
list(REMOVE_DUPLICATES exported)

# One name per line; comment lines start with #.
file(STRINGS ${EXPECTED} expected REGEX "^[A-Za-z_]")
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ\n  exported: ${exported}\n  expected: ${expected}")
endif()

execute_process(COMMAND ${NM} ${LIBRARY} OUTPUT_VARIABLE all)
if(all MATCHES "_GLOBAL__sub_I_")
  message(FATAL_ERROR "the library has a static initialiser that runs on load")
endif()
message(STATUS "exported: ${exported}")
