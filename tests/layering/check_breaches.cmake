# Builds each breach target of BUILD_DIR and fails unless every build fails because the header
# it includes is not found. BREACHES: a list of <target>=<header>.
foreach(breach ${BREACHES})
  string(REPLACE "=" ";" parts "${breach}")
  list(GET parts 0 target)
  list(GET parts 1 header)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REPLACE "." "\\." header_regex "${header}")
  if(result EQUAL 0)
    message(FATAL_ERROR "${target} compiled: ${header} is visible where it must not be")
  elseif(NOT output MATCHES "${header_regex}[:'].*(No such file|not found)")
    message(FATAL_ERROR "${target} failed for another reason than ${header}:\n${output}")
  endif()
  message(STATUS "${target}: refused (${header} not found)")
endforeach()
