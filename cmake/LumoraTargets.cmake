# Shared flags and the small helpers every folder's CMakeLists uses.

set(LUMORA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wno-missing-field-initializers)
if(LUMORA_WERROR)
  list(APPEND LUMORA_WARNINGS -Werror)
endif()

# The linker: lld links the sanitizer builds' large test programs about four times as fast as the
# system's default linker (10 s against 40 s for one screen test program), and a build links some
# seventy of them; used whenever it is installed (scripts/deps.sh installs it). It is told to keep the
# compiler's start-up code (.text.startup: every file's static set-up) in one place, as the system's
# linker does: spread over the program, each piece costs the start a page fault of its own.
option(LUMORA_LLD "Link with lld when it is installed" ON)
if(LUMORA_LLD)
  find_program(LUMORA_LLD_PROGRAM ld.lld)
  if(LUMORA_LLD_PROGRAM)
    add_link_options(-fuse-ld=lld LINKER:-z,keep-text-section-prefix)
  endif()
endif()

if(LUMORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Our own code gets the strict warnings; imported (system) targets do not.
function(lumora_strict target)
  target_compile_options(${target} PRIVATE ${LUMORA_WARNINGS})
endfunction()

# ---- layers ------------------------------------------------------------------------------------
# cmake/layers.txt says which folders of src/ each folder may include. Every library compiles against
# a view of src/ that holds only those folders (symlinks under <build>/layers/), so an include that
# runs the wrong way does not compile; scripts/checks.sh reads the same file.

set(LUMORA_LAYERS "")
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/layers.txt lumora_layer_lines)
foreach(line IN LISTS lumora_layer_lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  list(POP_FRONT words layer)
  list(APPEND LUMORA_LAYERS ${layer})
  set(LUMORA_LAYER_USES_${layer} ${words})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/layers.txt)

# The layer of a folder given relative to src/: the longest listed folder that holds it ("" if none).
function(lumora_layer_of folder out)
  set(best "")
  string(LENGTH "${best}" bestLength)
  foreach(layer IN LISTS LUMORA_LAYERS)
    string(LENGTH "${layer}" length)
    if((folder STREQUAL layer OR folder MATCHES "^${layer}/") AND length GREATER bestLength)
      set(best ${layer})
      set(bestLength ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Makes <view>/<folder> show src/<folder>, leaving out the layers nested in it (each is shown on its
# own when it is allowed). A folder that holds no other layer is one symlink; one that does becomes a
# real folder of symlinks, re-made when an entry is added (CONFIGURE_DEPENDS).
function(lumora_mirror view folder)
  set(source ${PROJECT_SOURCE_DIR}/src/${folder})
  set(holdsLayer FALSE)
  foreach(layer IN LISTS LUMORA_LAYERS)
    if(layer MATCHES "^${folder}/")
      set(holdsLayer TRUE)
    endif()
  endforeach()
  if(NOT holdsLayer)
    get_filename_component(parent ${view}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${view}/${folder} SYMBOLIC)
    return()
  endif()
  file(MAKE_DIRECTORY ${view}/${folder})
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${source} ${source}/*)
  foreach(entry IN LISTS entries)
    set(sub ${folder}/${entry})
    if(sub IN_LIST LUMORA_LAYERS)
      continue()
    endif()
    if(IS_DIRECTORY ${source}/${entry})
      lumora_mirror(${view} ${sub})
    else()
      file(CREATE_LINK ${source}/${entry} ${view}/${sub} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# A folder of symlinks showing the given layers of src/ (all of src/ when one of them is "*").
function(lumora_layer_view name layers out)
  if("*" IN_LIST layers)
    set(${out} ${PROJECT_SOURCE_DIR}/src PARENT_SCOPE)
    return()
  endif()
  set(view ${CMAKE_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${view})  # removes the links, never what they point to
  file(MAKE_DIRECTORY ${view})
  list(REMOVE_DUPLICATES layers)
  foreach(layer IN LISTS layers)
    lumora_mirror(${view} ${layer})
  endforeach()
  set(${out} ${view} PARENT_SCOPE)
endfunction()

# Gives library `name` its include views: privately the layers of its sources and every folder they
# may use; publicly only the folder the library is named after (what links it sees the rest through
# the libraries it links in turn).
function(lumora_layer_includes name sources)
  file(RELATIVE_PATH home ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  lumora_layer_of("${home}" ownLayer)
  if(ownLayer STREQUAL "")
    message(FATAL_ERROR "src/${home} has no line in cmake/layers.txt: add one saying what it may include")
  endif()
  set(layers ${ownLayer})
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(folder ${path} DIRECTORY)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${folder})
    lumora_layer_of("${folder}" layer)
    list(APPEND layers ${layer})
  endforeach()
  list(REMOVE_DUPLICATES layers)
  set(visible ${layers})
  foreach(layer IN LISTS layers)
    list(APPEND visible ${LUMORA_LAYER_USES_${layer}})
  endforeach()
  lumora_layer_view(${name} "${visible}" privateView)
  lumora_layer_view(${name}-public "${ownLayer}" publicView)
  target_include_directories(${name} PRIVATE ${privateView} INTERFACE ${publicView})
endfunction()

# lumora_library(name SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library per folder of src/. Headers are included as "folder/File.h"; the library sees
# only the folders cmake/layers.txt allows it.
function(lumora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  lumora_layer_includes(${name} "${ARG_SOURCES}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  lumora_strict(${name})
endfunction()

# lumora_module(name SOURCES ... LIBS ...): a part of the kit that programs load the first time they
# need it (kit/modules/Modules.h), so that a start maps none of the large libraries behind it. It links
# the given libraries (Qt, libcurl) and nothing of ours, whose state would then exist twice, and
# exports only its entry point; the sanitizers' flags are the tree's, like every other target's.
# Installed in <libdir>/lumora, where the loader looks beside the installed program.
include(GNUInstallDirs)
function(lumora_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  lumora_layer_includes(${name} "${ARG_SOURCES}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS)
  # Whatever of ours it would need unresolved is an error when it links, not when it loads.
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  lumora_strict(${name})
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/lumora)
endfunction()

# lumora_test(name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s])
# One GoogleTest executable, registered with CTest as a whole (tests inside run in order).
function(lumora_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  lumora_strict(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 900)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LUMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};LUMORA_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# lumora_window_test(name [FILTER gtest-filter] [PART part])
# Runs test program `name` once more in a real X display, as test `name`_window with the label
# "window" (scripts/test.sh runs those under xvfb-run, with a session bus): the desktop window, web
# pages, popovers and windows behave differently there than offscreen. Call it after the program's
# own environment is set: the twin takes it, with the X platform. FILTER keeps the twin to the tests
# that need it. PART names one of several twins (`name`_window_`part`), each with its own FILTER, for
# a program whose window tests together would pass its time limit on a loaded machine.
function(lumora_window_test name)
  cmake_parse_arguments(ARG "" "FILTER;PART" "" ${ARGN})
  get_test_property(${name} ENVIRONMENT env)
  get_test_property(${name} TIMEOUT timeout)
  list(TRANSFORM env REPLACE "^QT_QPA_PLATFORM=offscreen$" "QT_QPA_PLATFORM=xcb")
  set(args)
  if(ARG_FILTER)
    set(args "--gtest_filter=${ARG_FILTER}")
  endif()
  set(twin ${name}_window)
  if(ARG_PART)
    set(twin ${twin}_${ARG_PART})
  endif()
  add_test(NAME ${twin} COMMAND ${name} ${args})
  set_tests_properties(${twin} PROPERTIES TIMEOUT ${timeout} LABELS window ENVIRONMENT "${env}")
endfunction()

# Adds every listed subfolder that exists: a tree without one of them still configures.
function(lumora_add_existing)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

find_package(GTest REQUIRED)
