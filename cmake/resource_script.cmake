# The helper that adds a resource script to a Windows target, included by the top CMakeLists.txt
# so that every folder has it whatever the order of add_subdirectory.
# Adds SCRIPT and the files it takes in beyond the shared ones (ARGN) to TARGET. windres names
# no dependencies to the build, so they are listed here.
function(tarnmoss_add_resource_script target script)
  set(resource_dir ${PROJECT_SOURCE_DIR}/resources)
  target_sources(${target} PRIVATE ${script})
  target_include_directories(${target} PRIVATE ${resource_dir})
  target_link_libraries(${target} PRIVATE tarnmoss_version)
  set_property(SOURCE ${script} APPEND PROPERTY OBJECT_DEPENDS
    ${resource_dir}/executable.rc ${CMAKE_BINARY_DIR}/resources/Tarnmoss.manifest
    ${CMAKE_BINARY_DIR}/resources/tarnmoss-cli.manifest
    ${CMAKE_BINARY_DIR}/resources/tarnmoss_version.h ${ARGN})
endfunction()
