# velbrook_embed(NAME FUNCTION files...): generates a source that carries the files' bytes and
# a function FUNCTION() registering each under its file name (vcl::RegisterResource).
# Sets NAME_SOURCE to the generated file.
function(velbrook_embed name function)
  set(out ${CMAKE_BINARY_DIR}/${name}.cpp)
  string(REPLACE ";" "|" files "${ARGN}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DFUNCTION=${function} "-DFILES=${files}"
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFiles.cmake
    DEPENDS ${ARGN} ${CMAKE_SOURCE_DIR}/cmake/EmbedFiles.cmake
    COMMENT "Embedding ${name}"
    VERBATIM)
  set(${name}_SOURCE ${out} PARENT_SCOPE)
endfunction()
