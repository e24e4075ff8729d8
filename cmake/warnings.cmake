# The compiler warnings of every Tarnmoss target, which links tarnmoss_warnings. The presets make
# them errors; a build with another compiler can switch that off.
option(TARNMOSS_WARNINGS_AS_ERRORS "Fail the build on a compiler warning" OFF)

add_library(tarnmoss_warnings INTERFACE)
target_compile_options(tarnmoss_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
if(TARNMOSS_WARNINGS_AS_ERRORS)
  target_compile_options(tarnmoss_warnings INTERFACE -Werror)
endif()
