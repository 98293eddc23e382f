# Compiles the C program of README.md's "Calling a routine from C" as the
# README's command does (include/ for the header, the built library by
# -lpointproto) and runs it: it must print what its last comment says.
file(READ ${README} text)
string(FIND "${text}" "```c\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "README.md has no C snippet")
endif()
math(EXPR start "${start} + 5")
string(SUBSTRING "${text}" ${start} -1 rest)
string(FIND "${rest}" "```" end)
string(SUBSTRING "${rest}" 0 ${end} program)
file(WRITE ${WORK}/distance.c "${program}")
execute_process(COMMAND ${CC} -std=c11 -Wall -Wextra -pedantic -Werror -I${SOURCE}/include distance.c
                        -L${LIBDIR} -lpointproto -Wl,-rpath,${LIBDIR} -o distance
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc)
  message(FATAL_ERROR "the README's C program does not compile:\n${err}")
endif()
execute_process(COMMAND ${WORK}/distance OUTPUT_VARIABLE out RESULT_VARIABLE rc)
string(STRIP "${out}" out)
if(rc OR NOT out STREQUAL "dist 9, match1 {1, 0}")
  message(FATAL_ERROR "the README's C program printed '${out}' (exit ${rc})")
endif()
