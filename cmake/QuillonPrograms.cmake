# quillon_stage_program(<target> <installed name>)
# Installs the program under its installed name, and in the test configuration
# also copies it into the staging bin directory that the programs start each
# other from.
function(quillon_stage_program target installed_name)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${installed_name})
  install(TARGETS ${target} RUNTIME DESTINATION bin)
  if(QUILLON_TESTING)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLON_BIN_DIR}
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${QUILLON_BIN_DIR}/${installed_name}
      VERBATIM)
  endif()
endfunction()

# Extra names a program is started under (e.g. the "-fcitx" suffixed tool).
function(quillon_stage_alias target alias_name)
  if(QUILLON_TESTING)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${QUILLON_BIN_DIR}/${alias_name}
      VERBATIM)
  endif()
endfunction()
