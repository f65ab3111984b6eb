# cmake -DLOCALE_DIR=<dir> -P comma_decimal_locale.cmake
# Builds the locale de_DE.UTF-8 into <dir> with localedef (its sources come with Debian's
# locales package), unless the system has it installed or <dir> holds it already. A locale
# that cannot be built is a warning only: the tests that need it then skip, saying why.
execute_process(COMMAND locale -a OUTPUT_VARIABLE installed ERROR_QUIET)
if(installed MATCHES "(^|\n)de_DE\\.(utf8|UTF-8)(\n|$)")
  message(STATUS "de_DE.UTF-8 is installed")
  return()
endif()
set(target ${LOCALE_DIR}/de_DE.UTF-8)
if(EXISTS ${target}/LC_NUMERIC)
  message(STATUS "${target} is built")
  return()
endif()
file(MAKE_DIRECTORY ${LOCALE_DIR})
execute_process(COMMAND localedef -i de_DE -f UTF-8 ${target}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXISTS ${target}/LC_NUMERIC)
  message(STATUS "built ${target}")
else()
  message(WARNING "localedef could not build ${target} (${result}): ${output}\n"
                  "The tests of number texts under a comma-decimal locale will skip.")
endif()
