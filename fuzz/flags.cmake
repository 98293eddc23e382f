# Compiler flags of the fuzz build (clang): libFuzzer's coverage hooks and
# both sanitizers in every object, stopping at the first report. The fuzz
# programs link the core and the C entry points statically, with the static
# sanitizer runtime; the shared library (linked with --no-undefined) takes the
# shared runtime so that it still links.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "POINTPROTO_BUILD_FUZZ needs clang (the fuzz preset uses clang-14)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -g)
string(APPEND CMAKE_EXE_LINKER_FLAGS " -fsanitize=address,undefined")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
                OUTPUT_VARIABLE pointproto_clang_resources OUTPUT_STRIP_TRAILING_WHITESPACE)
string(APPEND CMAKE_SHARED_LINKER_FLAGS
       " -fsanitize=address,undefined -shared-libsan -Wl,-rpath,${pointproto_clang_resources}/lib/linux")
