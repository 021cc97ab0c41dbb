# halvana_sources(<target> [EXCLUDE <path regexes>...])
# Adds every .cpp/.h in the current folder (and its subfolders) to <target>, picked up by glob
# so that a new file joins its library after a re-configure. A folder is a part of a library,
# not a library of its own; folders include one way (HALVANA_FOLDER_ORDER below).
function(halvana_sources target)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(srcs)
    target_sources(${target} PRIVATE ${srcs})
  endif()
endfunction()

# halvana_library(<target> <folders>...)
# A static library made of the named source folders (each with a CMakeLists.txt that calls
# halvana_sources), and an alias per folder, halvana_<folder>, so that a test folder can name
# the folder it tests.
function(halvana_library target)
  set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_stub.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "// keeps a library with no sources yet valid\n")
  endif()
  add_library(${target} STATIC ${stub})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  foreach(folder ${ARGN})
    add_subdirectory(${folder})
    string(TOLOWER ${folder} alias)
    add_library(halvana_${alias} ALIAS ${target})
  endforeach()
  halvana_fast_build(${target})
endfunction()

# The Qt and standard headers most sources of each layer include, precompiled once per layer
# (HALVANA_PCH). Widget headers only above the core, which has no Widgets include path.
set(HALVANA_PCH_CORE <QObject> <QString> <QStringList> <QByteArray> <QVariant> <QList> <QHash> <QSet>
    <QDateTime> <QTimer> <QPointer> <QMutex> <QThread> <QFile> <QFileInfo> <QDir> <QUrl> <QCoreApplication>
    <QJsonObject> <QJsonArray> <QJsonDocument> <QRegularExpression> <QSqlQuery> <QSqlError> <QSqlDatabase>
    <QNetworkAccessManager> <QNetworkReply> <QImage> <QColor>
    <memory> <vector> <atomic> <functional> <algorithm>)
set(HALVANA_PCH_GUI ${HALVANA_PCH_CORE} <QWidget> <QVBoxLayout> <QHBoxLayout> <QGridLayout> <QPainter> <QPixmap>
    <QLabel> <QPushButton> <QComboBox> <QCheckBox> <QScrollBar> <QScrollArea> <QStyle> <QFont> <QFontMetrics>
    <QMouseEvent> <QApplication>)
# Tests: the Qt Test umbrella (QtCore's with it) and what the widget tests add.
set(HALVANA_PCH_TEST <QtTest> <QSignalSpy> ${HALVANA_PCH_GUI} <QProcess> <QTemporaryDir> <QElapsedTimer>
    <QAbstractItemModelTester> <QStandardItemModel>)

# halvana_fast_build(<target> [TEST] [PCH <list>] [REUSE <pch target>])
# The whole-suite build (scripts/run-tests.sh, CI) compiles without a compiler cache: there each
# layer precompiles its common headers once (HALVANA_PCH) and the test programs' own code takes
# HALVANA_TEST_CXX_FLAGS (-O0 there: most of a test's compile time went to optimising Qt Test's
# macros; the libraries under test keep their level). The libraries precompile theirs only with
# HALVANA_LIB_PCH: a precompiled header hides a missing #include, so the first CI pass compiles the
# program's own sources without one; HALVANA_UNITY compiles the core's and the window library's in
# batches, which hides one too.
# In a sanitizer build the test programs' own code is not instrumented (it made them compile 1.7
# times as long): the program's code under test is, and the leak check covers the whole process. Everyday builds leave all of it off and work with ccache.
function(halvana_fast_build target)
  cmake_parse_arguments(ARG "TEST" "REUSE" "PCH" ${ARGN})
  if(ARG_TEST AND HALVANA_TEST_CXX_FLAGS)
    separate_arguments(flags UNIX_COMMAND "${HALVANA_TEST_CXX_FLAGS}")
    target_compile_options(${target} PRIVATE ${flags})
  endif()
  if(ARG_TEST AND HALVANA_SANITIZE_FLAGS)
    get_target_property(opts ${target} COMPILE_OPTIONS)
    if(opts)
      list(REMOVE_ITEM opts ${HALVANA_SANITIZE_FLAGS})
      set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS ${opts})
    endif()
    # The compiler no longer says so (__SANITIZE_ADDRESS__), yet the process runs under them.
    target_compile_definitions(${target} PRIVATE HALVANA_TEST_UNDER_SANITIZERS)
  endif()
  # The two libraries of the program's own sources: a batch cannot hold one name twice in the
  # anonymous namespaces of its files, so file-local names there say what they are.
  if(HALVANA_UNITY AND target MATCHES "^halvana_(core|gui)$")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  if(HALVANA_PCH AND (ARG_TEST OR HALVANA_LIB_PCH))
    if(ARG_REUSE)
      target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE})
      # A test's own moc output sits in its source; the rest of its moc file is empty, and loading
      # the headers would cost more than it saves.
      set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                                  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    elseif(ARG_PCH)
      target_precompile_headers(${target} PRIVATE ${ARG_PCH})
    elseif(target STREQUAL "halvana_core")
      target_precompile_headers(${target} PRIVATE ${HALVANA_PCH_CORE})
    else()
      target_precompile_headers(${target} PRIVATE ${HALVANA_PCH_GUI})
    endif()
  endif()
endfunction()

# The targets <target> links, directly and through others, with generator expressions such
# as $<LINK_ONLY:x> reduced to x.
function(_halvana_link_closure target out)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(real ${t} ALIASED_TARGET)
    if(real)
      list(APPEND queue ${real})
      continue()
    endif()
    set(deps)
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND deps ${direct})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND deps ${iface})
    endif()
    foreach(d ${deps})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" d "${d}")
      if(NOT d MATCHES "^\\$<" AND NOT d IN_LIST seen)
        list(APPEND queue ${d})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_AT seen 0)
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# halvana_check_library_graph(CORE <libs>... ALL <targets>... [LAZY <libs>...])
# Stops the configure step when a core library links Qt Widgets (directly or through another
# library), when any of the project's targets reaches itself through its dependencies, or when one
# of them reaches a LAZY library: those only a module loaded at run time may link, so that the
# program maps them only when it needs them.
function(halvana_check_library_graph)
  cmake_parse_arguments(ARG "" "" "CORE;ALL;LAZY" ${ARGN})
  foreach(lib ${ARG_CORE})
    _halvana_link_closure(${lib} deps)
    foreach(d ${deps})
      if(d MATCHES "Widgets")
        message(FATAL_ERROR "Library graph: the core library ${lib} links ${d}; the core must stay free of widgets.")
      endif()
    endforeach()
  endforeach()
  foreach(lib ${ARG_ALL})
    _halvana_link_closure(${lib} deps)
    foreach(d ${deps})
      if(d IN_LIST ARG_LAZY)
        message(FATAL_ERROR "Library graph: ${lib} links ${d}, which only a module loaded at run time may link.")
      endif()
    endforeach()
    get_target_property(direct ${lib} LINK_LIBRARIES)
    get_target_property(iface ${lib} INTERFACE_LINK_LIBRARIES)
    foreach(d ${direct} ${iface})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" d "${d}")
      if(TARGET ${d})
        _halvana_link_closure(${d} reach)
        if(d STREQUAL lib OR lib IN_LIST reach)
          message(FATAL_ERROR "Library graph: ${lib} links ${d}, which links ${lib} again (a cycle).")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# The source folders from the bottom up: each includes ("folder/...") only folders below it.
# The core's folders, the splash's web module (which needs none of ours), the window's, then the entry;
# docs/architecture.md draws this order.
set(HALVANA_CORE_FOLDERS base platform data models audio service)
set(HALVANA_GUI_FOLDERS kit views dialogs shell)
set(HALVANA_FOLDER_ORDER ${HALVANA_CORE_FOLDERS} splashweb ${HALVANA_GUI_FOLDERS} app)

function(_halvana_pad text width out)
  string(LENGTH "${text}" len)
  set(pad "")
  while(len LESS width)
    string(APPEND pad " ")
    math(EXPR len "${len} + 1")
  endwhile()
  set(${out} "${pad}${text}" PARENT_SCOPE)
endfunction()

# halvana_check_folder_order(ROOT <dir> ORDER <folders>... [PRINT])
# Counts the #include "folder/..." lines between the ORDER folders under ROOT (all .cpp/.h files
# in them, subfolders too) and stops the configure step when a folder includes one above it,
# naming each such line and printing the matrix (row includes column). PRINT prints the matrix
# also when the order holds. Includes of folders not in ORDER (Qt's, tests') are not counted.
function(halvana_check_folder_order)
  cmake_parse_arguments(ARG "PRINT" "ROOT" "ORDER" ${ARGN})
  set(faults "")
  foreach(from ${ARG_ORDER})
    list(FIND ARG_ORDER ${from} from_rank)
    foreach(to ${ARG_ORDER})
      set(n_${from}_${to} 0)
    endforeach()
    file(GLOB_RECURSE files ${ARG_ROOT}/${from}/*.cpp ${ARG_ROOT}/${from}/*.h)
    list(SORT files)
    foreach(f ${files})
      file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
      foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"(([A-Za-z0-9_]+)/[^\"]*)\".*" "\\2;\\1" hit "${line}")
        list(GET hit 0 to)
        list(FIND ARG_ORDER ${to} to_rank)
        if(to_rank LESS 0 OR to STREQUAL from)
          continue()
        endif()
        math(EXPR n_${from}_${to} "${n_${from}_${to}} + 1")
        if(to_rank GREATER from_rank)
          list(GET hit 1 header)
          file(RELATIVE_PATH rel ${ARG_ROOT} ${f})
          string(APPEND faults "\n  ${rel} includes ${header}, but ${to}/ sits above ${from}/")
        endif()
      endforeach()
    endforeach()
  endforeach()

  set(matrix "")
  _halvana_pad("" 10 row)
  foreach(to ${ARG_ORDER})
    _halvana_pad("${to}" 10 cell)
    string(APPEND row "${cell}")
  endforeach()
  string(APPEND matrix "\n${row}")
  set(both "")
  set(from_rank 0)
  foreach(from ${ARG_ORDER})
    _halvana_pad("${from}" 10 row)
    set(to_rank 0)
    foreach(to ${ARG_ORDER})
      if(from STREQUAL to)
        set(v ".")
      else()
        set(v ${n_${from}_${to}})
        if(v GREATER 0 AND n_${to}_${from} GREATER 0 AND from_rank LESS to_rank)
          string(APPEND both "\n  ${from}/ and ${to}/ include each other (${v} and ${n_${to}_${from}} lines)")
        endif()
      endif()
      _halvana_pad("${v}" 10 cell)
      string(APPEND row "${cell}")
      math(EXPR to_rank "${to_rank} + 1")
    endforeach()
    string(APPEND matrix "\n${row}")
    math(EXPR from_rank "${from_rank} + 1")
  endforeach()

  string(REPLACE ";" " " order "${ARG_ORDER}")
  if(faults)
    message(FATAL_ERROR "Folder order (bottom up: ${order}): a folder includes one above it:${faults}${both}\n"
      "#include lines, row folder includes column folder:${matrix}\n"
      "Move the shared code down (or the caller up), or change the order in cmake/Halvana.cmake.")
  endif()
  if(ARG_PRINT)
    message(STATUS "Folder order (bottom up: ${order}); #include lines, row includes column:${matrix}")
  endif()
endfunction()

# How the tests share the cores when they run side by side. Most tests mostly wait (servers, timers,
# recordings in real time), so scripts/run-tests.sh runs ctest -j <cores x HALVANA_TEST_SLOTS_PER_CORE>, and
# a test takes one slot (a quarter of a core) unless its folder sets HALVANA_TEST_SLOTS_<name> to the
# slots it keeps busy (4 a core; the sanitizer build doubles it up to a core, as its code runs slower while
# the waits stay) before halvana_folder_tests. HALVANA_TEST_SECONDS_<name>: about how long a long test takes, so
# that it starts first in a fresh build folder (CTest's COST; later runs use the times CTest measured).
# The tests that listen at the private sound server (a SinkMonitor of their own in a tst_*.cpp, found by
# halvana_folder_tests; HALVANA_TEST_LISTENS_<name> ON for others, such as the end-to-end scripts) take the
# RESOURCE_LOCK sink_listener, and so do the short tests that keep their cores full
# (HALVANA_TEST_HEAVY_<name>): one listener at a time, never beside another or beside those, so that a gap or
# a late start it hears is its player's, not the load's. A listener keeps the slots its folder gives it in
# both passes (HALVANA_TEST_WAITS does not shrink them, the sanitizer build does not double them). Other
# tests need no lock: the test servers take free ports, and the sound tests play into sinks or servers of
# their own.
set(HALVANA_TEST_SLOTS_PER_CORE 4 CACHE INTERNAL "CTest slots a core counts for (scripts/run-tests.sh)")

# The listeners run by themselves: each starts only once every other test has ended (CTest's DEPENDS,
# halvana_listeners_last), one at a time, beside nothing but the tests that mostly wait
# (HALVANA_TEST_WAITS, a fiftieth of a core each in the first pass) and, in CI's first pass, the
# sanitizer build at idle priority, which never keeps a core from a thread that wakes. Beside the
# other tests' X servers, sound servers and players, a loaded machine stalled the sinks and the
# listeners' own monitors: what they heard was the load's, not the player's. They carry the label
# "listens" (ctest -L listens runs them alone).
#
# HALVANA_TEST_WAITS_<name> ON: a long test that mostly waits (the recorder's real-time tests) takes one slot
# outside the sanitizer build, and in it the slots its folder gives it, undoubled.
# halvana_test_schedule(<test> <target> [<parts>]): the above for a test of <target> (one of <parts>).
function(halvana_test_schedule test target)
  set(parts 1)
  if(ARGC GREATER 2)
    set(parts ${ARGV2})
  endif()
  set(slots 1)
  if(DEFINED HALVANA_TEST_SLOTS_${target})
    set(slots ${HALVANA_TEST_SLOTS_${target}})
  endif()
  if(HALVANA_TEST_WAITS_${target} AND NOT HALVANA_SANITIZE AND NOT HALVANA_TEST_LISTENS_${target})
    # Waits nearly all its time (a fiftieth of a core): one slot, so that it starts beside the others
    # rather than after them (CTest starts a test that needs more slots only once that many are free at
    # once, which the one-slot tests seldom leave).
    set(slots 1)
  elseif(HALVANA_TEST_WAITS_${target} AND HALVANA_SANITIZE AND NOT HALVANA_TEST_LISTENS_${target})
    # Under the sanitizers it still waits most of its time: the hand-over tests keep a sixth of a core
    # busy, the recorder's own tests a third to two thirds. It keeps the slots its folder gives it, which
    # cover that; doubled, the hand-over tests alone held every slot of two cores for minutes while they
    # kept a tenth of them busy.
  elseif(HALVANA_SANITIZE AND HALVANA_TEST_LISTENS_${target})
    # A listener's slots are room kept free beside its player, not cores it keeps busy: it keeps them as
    # its folder gives them, as in the first pass, where its neighbours run faster and so harder.
    # Doubled, the paced feeds held half the slots of two cores for three minutes while they stood four
    # fifths idle, and the listeners that need a whole core's slots started last, one after another.
  elseif(HALVANA_SANITIZE)
    # Its waits stay while its code runs slower; a test that keeps a core busy runs longer, not wider.
    if(slots LESS HALVANA_TEST_SLOTS_PER_CORE)
      math(EXPR slots "${slots} * 2")
      if(slots GREATER HALVANA_TEST_SLOTS_PER_CORE)
        set(slots ${HALVANA_TEST_SLOTS_PER_CORE})
      endif()
    endif()
  endif()
  if(HALVANA_TEST_LISTENS_${target} OR HALVANA_TEST_HEAVY_${target})
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK sink_listener)
  endif()
  if(HALVANA_TEST_LISTENS_${target})
    set_property(TEST ${test} APPEND PROPERTY LABELS listens)
    set_property(GLOBAL APPEND PROPERTY HALVANA_LISTENING_TESTS ${test})
  elseif(HALVANA_TEST_WAITS_${target})
    set_property(GLOBAL APPEND PROPERTY HALVANA_WAITING_TESTS ${test})
  endif()
  set_tests_properties(${test} PROPERTIES PROCESSORS ${slots})
  if(DEFINED HALVANA_TEST_SECONDS_${target})
    math(EXPR cost "${HALVANA_TEST_SECONDS_${target}} / ${parts}")
    set_tests_properties(${test} PROPERTIES COST ${cost})
  endif()
endfunction()

# A test program's only input for moc is its own source, which includes "<name>.moc". moc runs on it
# alone: AUTOMOC would hand it every include path, through which it reads the Qt headers (about a
# second per program and build, the output the same), and adds a step and an object of its own.
function(halvana_test_moc name src)
  file(STRINGS ${src} own REGEX "^#include \"${name}\\.moc\"")
  if(NOT own)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_moc)
  set(out ${dir}/${name}.moc)
  set(defs "$<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>")
  add_custom_command(OUTPUT ${out}
    COMMAND Qt5::moc "$<$<BOOL:${defs}>:-D$<JOIN:${defs},;-D>>" ${src} -o ${out}
    DEPENDS ${src} Qt5::moc
    COMMENT "moc ${name}.cpp" COMMAND_EXPAND_LISTS VERBATIM)
  set_source_files_properties(${out} PROPERTIES HEADER_FILE_ONLY ON SKIP_AUTOGEN ON)
  target_sources(${name} PRIVATE ${out})
  target_include_directories(${name} PRIVATE ${dir})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
endfunction()

# halvana_folder_tests(LIBS <libs>... [LABELS <labels>...] [XVFB] [ATSPI])
# Every tst_*.cpp in the current folder becomes one Qt Test executable and one CTest test.
# XVFB runs each on a private X server in its own D-Bus session (label "xvfb"); ATSPI also
# needs the accessibility bindings. With HALVANA_TEST_PARTS_<name> set to n before the call, a
# long test runs as n CTest tests <name>_part<k>, each with every n-th test function (TestEnv::arguments)
# in a process and home of its own, so that each has CTest's whole timeout and they run side by side.
# HALVANA_TEST_SLOTS_<name>, HALVANA_TEST_SECONDS_<name>: see halvana_test_schedule.
function(halvana_folder_tests)
  cmake_parse_arguments(ARG "XVFB;ATSPI" "" "LIBS;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    # A test that records the sink's monitor listens (halvana_test_schedule).
    file(STRINGS ${src} listener REGEX "SinkMonitor[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[;({]")
    if(listener)
      set(HALVANA_TEST_LISTENS_${name} ON)
    endif()
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE halvana_testsupport ${ARG_LIBS} Qt5::Test)
    halvana_test_moc(${name} ${src})
    halvana_fast_build(${name} TEST REUSE halvana_test_pch)
    set(env "HALVANA_PYTHON=${HALVANA_PYTHON};HALVANA_SOURCE_DIR=${PROJECT_SOURCE_DIR};HALVANA_BUILD_DIR=${PROJECT_BINARY_DIR};HALVANA_BIN=${PROJECT_BINARY_DIR}/bin/halvanaRecorder;HALVANA_FIXTURES=${PROJECT_BINARY_DIR}/fixtures")
    set(labels ${ARG_LABELS})
    set(parts 1)
    if(DEFINED HALVANA_TEST_PARTS_${name})
      set(parts ${HALVANA_TEST_PARTS_${name}})
    endif()
    foreach(part RANGE 1 ${parts})
      set(test ${name})
      set(test_env "${env}")
      if(parts GREATER 1)
        set(test ${name}_part${part})
        string(APPEND test_env ";HALVANA_TEST_PART=${part}/${parts}")
      endif()
      set(test_labels ${labels})
      if(ARG_XVFB)
        set(runner bash ${PROJECT_SOURCE_DIR}/tests/support/run-xvfb.sh)
        if(ARG_ATSPI)
          list(APPEND runner --atspi)
        endif()
        add_test(NAME ${test} COMMAND ${runner} -- $<TARGET_FILE:${name}>)
        set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77)
        list(APPEND test_labels xvfb)
      else()
        add_test(NAME ${test} COMMAND ${name})
        string(APPEND test_env ";QT_QPA_PLATFORM=offscreen")
      endif()
      set_tests_properties(${test} PROPERTIES
        TIMEOUT 300
        LABELS "${test_labels}"
        FIXTURES_REQUIRED "audio_fixtures;sound_server"
        ENVIRONMENT "${test_env};HALVANA_PULSE_DIR=${HALVANA_PULSE_FOLDER};PULSE_SERVER=unix:${HALVANA_PULSE_FOLDER}/runtime/native;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")
      halvana_test_schedule(${test} ${name} ${parts})
    endforeach()
  endforeach()
endfunction()

# halvana_listeners_last(): called once every test is defined, from a folder CTest reads last: the
# listeners (halvana_test_schedule) depend on every other test of the build but those that mostly wait
# and the fixtures' cleanups (GLOBAL HALVANA_TEST_CLEANUPS). CMake sets a test's properties only in its
# own folder, so the order goes into a file that CTest reads after all the folders' tests.
function(halvana_listeners_last)
  get_property(listeners GLOBAL PROPERTY HALVANA_LISTENING_TESTS)
  get_property(waiting GLOBAL PROPERTY HALVANA_WAITING_TESTS)
  get_property(cleanups GLOBAL PROPERTY HALVANA_TEST_CLEANUPS)
  set(folders ${PROJECT_SOURCE_DIR}/tests)
  set(others)
  while(folders)
    list(POP_FRONT folders folder)
    get_property(tests DIRECTORY ${folder} PROPERTY TESTS)
    get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${children})
    foreach(test ${tests})
      if(NOT test IN_LIST listeners AND NOT test IN_LIST waiting AND NOT test IN_LIST cleanups)
        list(APPEND others ${test})
      endif()
    endforeach()
  endwhile()
  set(order "${CMAKE_CURRENT_BINARY_DIR}/listeners-last.cmake")
  if(listeners AND others)
    string(REPLACE ";" " " names "${listeners}")
    file(CONFIGURE OUTPUT ${order} CONTENT "set_tests_properties(${names} PROPERTIES DEPENDS \"${others}\")\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${order})
  endif()
endfunction()
