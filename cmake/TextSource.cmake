# A text file built into the code as a raw string literal. CMake reads it, so that a cross build
# runs nothing of its own on the build machine, and reads it again when it changes.
# TEMPLATE holds R"DELIMITER(@text@)DELIMITER"; OUTPUT, in the binary folder, is made from it.
function(text_as_source file template output delimiter)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} text)
  string(FIND "${text}" ")${delimiter}\"" inside)
  if(NOT inside EQUAL -1)
    message(FATAL_ERROR "${file} holds )${delimiter}\", which ends the raw string it is built in as")
  endif()
  configure_file(${template} ${output} @ONLY)
endfunction()
