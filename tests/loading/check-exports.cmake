# Fails unless the module's dynamic symbol table defines exactly GetAPITable and gTable, and
# its dynamic section needs the device's libraries.
execute_process(COMMAND nm -D --defined-only ${MODULE} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" names "${symbols}")
string(REPLACE "\n" "" names "${names}")
list(SORT names)
if(NOT names STREQUAL "GetAPITable;gTable")
  message(FATAL_ERROR "exported: ${names}")
endif()
execute_process(COMMAND objdump -p ${MODULE} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
foreach(library libwebapi-VRA5.so libtaluusbmodem.so.6 libjsoncpp.so)
  if(NOT headers MATCHES "NEEDED +${library}")
    message(FATAL_ERROR "${MODULE} does not need ${library}")
  endif()
endforeach()
