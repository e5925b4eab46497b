# Checks that every file the build makes has one target that makes it (cmake -P, run as a test):
# -DSOURCE=<source folder> -DOUT=<scratch build folder>, and the compilers of the build that runs
# it (-DC_COMPILER, -DCXX_COMPILER) when it has its own. The tree is configured, not built, with
# the Unix Makefiles generator, which copies a custom command's rule into every target of its
# folder that depends on the command's output: two such targets built at once run the command
# twice over the same files. Every target's build.make is read for the files it holds a recipe
# for; a file with a recipe in two targets fails the check, named with both.

if(NOT SOURCE OR NOT OUT)
  message(FATAL_ERROR "check_rule_owners: -DSOURCE=<source folder> -DOUT=<build folder> needed")
endif()

file(REMOVE_RECURSE ${OUT})
set(compilers)
if(C_COMPILER)
  list(APPEND compilers -DCMAKE_C_COMPILER=${C_COMPILER})
endif()
if(CXX_COMPILER)
  list(APPEND compilers -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
# The fuzz seeds' rules come with the sanitiser build; the tests and benchmarks add no files.
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${OUT} -G "Unix Makefiles" -DFWK_SANITIZE=ON
    -DFWK_BUILD_TESTS=OFF -DFWK_BUILD_BENCH=OFF ${compilers}
  RESULT_VARIABLE configured
  OUTPUT_VARIABLE configure_output
  ERROR_VARIABLE configure_output)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "check_rule_owners: configuring ${SOURCE} failed:\n${configure_output}")
endif()

file(GLOB_RECURSE rule_files ${OUT}/CMakeFiles/*/build.make)
if(NOT rule_files)
  message(FATAL_ERROR "check_rule_owners: no build.make under ${OUT}")
endif()

set(shared)
set(checked 0)
foreach(rule_file IN LISTS rule_files)
  get_filename_component(target_dir ${rule_file} DIRECTORY)
  get_filename_component(target ${target_dir} NAME_WE)
  file(STRINGS ${rule_file} lines)
  # A rule's target line is followed by its recipe, lines that start with a tab.
  set(rule)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^\t #][^:]*): ")
      set(rule ${CMAKE_MATCH_1})
    elseif(rule AND line MATCHES "^\t")
      string(MAKE_C_IDENTIFIER "${rule}" key)
      if(DEFINED owner_${key} AND NOT owner_${key} STREQUAL target)
        list(APPEND shared "${rule} (${owner_${key}} and ${target})")
      elseif(NOT DEFINED owner_${key})
        set(owner_${key} ${target})
        math(EXPR checked "${checked} + 1")
      endif()
      set(rule)
    else()
      set(rule)
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "check_rule_owners: no made file found in ${OUT}")
endif()
if(shared)
  list(REMOVE_DUPLICATES shared)
  list(JOIN shared "\n  " shared_text)
  message(FATAL_ERROR "check_rule_owners: files made by two targets, which a parallel build "
    "makes twice at once:\n  ${shared_text}")
endif()
message(STATUS "check_rule_owners: ${checked} made files, each by one target")
file(REMOVE_RECURSE ${OUT})
