# Compiles one source file and checks the outcome: a file with `// expect:`
# lines must fail to compile with each pattern in the compiler's output; a
# file without them must compile.
#
#   cmake -DCOMPILER=c++ -DINCLUDE=include -DSOURCE=file.cpp -P run.cmake
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${INCLUDE} ${SOURCE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(STRINGS ${SOURCE} expects REGEX "^// expect: ")
if(NOT expects)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${SOURCE} must compile:\n${err}")
  endif()
  return()
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiled, but must not")
endif()
foreach(line IN LISTS expects)
  string(REGEX REPLACE "^// expect: " "" pattern "${line}")
  if(NOT "${out}${err}" MATCHES "${pattern}")
    message(FATAL_ERROR "${SOURCE}: the compiler's output does not match '${pattern}':\n${err}")
  endif()
endforeach()
