# quillon_stage_program(<target> <installed name> [ALIASES <name>...])
# One rule for the names a program is started under, for the installed tree
# and the staging tree alike: the program under its installed name, and each
# alias (e.g. the "-fcitx" suffixed name the other programs start) as a link
# to it beside it. The test configuration also copies the program and the
# links into the staging bin directory that the programs start each other
# from.
function(quillon_stage_program target installed_name)
  cmake_parse_arguments(PARSE_ARGV 2 STAGE "" "" "ALIASES")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${installed_name})
  install(TARGETS ${target} RUNTIME DESTINATION bin)
  set(_links_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_aliases)
  foreach(alias IN LISTS STAGE_ALIASES)
    # A relative link: it leads to the program wherever the tree is put.
    file(MAKE_DIRECTORY ${_links_dir})
    file(CREATE_LINK ${installed_name} ${_links_dir}/${alias} SYMBOLIC)
    install(FILES ${_links_dir}/${alias} DESTINATION bin)
  endforeach()
  if(QUILLON_TESTING)
    set(_stage_commands
      COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLON_BIN_DIR}
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${QUILLON_BIN_DIR}/${installed_name})
    foreach(alias IN LISTS STAGE_ALIASES)
      list(APPEND _stage_commands
        COMMAND ${CMAKE_COMMAND} -E create_symlink ${installed_name} ${QUILLON_BIN_DIR}/${alias})
    endforeach()
    add_custom_command(TARGET ${target} POST_BUILD ${_stage_commands} VERBATIM)
  endif()
endfunction()
