# halvana_library(<target> [EXCLUDE <file names>...] [DEPS <libs>...])
# Makes a static library of every .cpp/.h/.qrc in the current folder (and its subfolders),
# picked up by glob so that a new file joins its folder's library after a re-configure.
function(halvana_library target)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    if(NOT EXISTS ${stub})
      file(WRITE ${stub} "// empty library\n")
    endif()
    list(APPEND srcs ${stub})
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# halvana_folder_tests(LIBS <libs>... [LABELS <labels>...] [XVFB] [ATSPI])
# Every tst_*.cpp in the current folder becomes one Qt Test executable and one CTest test.
# XVFB runs each on a private X server in its own D-Bus session (label "xvfb"); ATSPI also
# needs the accessibility bindings.
function(halvana_folder_tests)
  cmake_parse_arguments(ARG "XVFB;ATSPI" "" "LIBS;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE halvana_testsupport ${ARG_LIBS} Qt5::Test)
    set(env "HALVANA_SOURCE_DIR=${PROJECT_SOURCE_DIR};HALVANA_BUILD_DIR=${PROJECT_BINARY_DIR};HALVANA_BIN=${PROJECT_BINARY_DIR}/bin/halvanaRecorder;HALVANA_FIXTURES=${PROJECT_BINARY_DIR}/fixtures")
    set(labels ${ARG_LABELS})
    if(ARG_XVFB)
      set(runner bash ${PROJECT_SOURCE_DIR}/tests/support/run-xvfb.sh)
      if(ARG_ATSPI)
        list(APPEND runner --atspi)
      endif()
      add_test(NAME ${name} COMMAND ${runner} -- $<TARGET_FILE:${name}>)
      set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
      list(APPEND labels xvfb)
    else()
      add_test(NAME ${name} COMMAND ${name})
      string(APPEND env ";QT_QPA_PLATFORM=offscreen")
    endif()
    set_tests_properties(${name} PROPERTIES
      TIMEOUT 300
      LABELS "${labels}"
      FIXTURES_REQUIRED audio_fixtures
      ENVIRONMENT "${env}")
  endforeach()
endfunction()
