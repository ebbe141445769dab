# cmake -DSOURCE=<sources> -DTREE=<scratch tree> -DNINJA=<ninja> -P check_run_tree.cmake
# Configures the programs' tree as scripts/run does, with the test and benchmark frameworks
# made unfindable, and checks what it holds. The scratch tree is removed either way.
file(REMOVE_RECURSE ${TREE})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${TREE} -G Ninja -DCMAKE_MAKE_PROGRAM=${NINJA}
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONAVIX_TESTS=OFF -DSONAVIX_BENCH=OFF
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
          -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON
  RESULT_VARIABLE configured
  OUTPUT_VARIABLE log
  ERROR_VARIABLE log)
set(failures "")
if(NOT configured EQUAL 0)
  string(APPEND failures "the programs' tree does not configure without the test frameworks:\n${log}\n")
else()
  file(READ ${TREE}/build.ninja ninja_file)
  string(REGEX MATCHALL "\nbuild (test|bench)_[A-Za-z0-9_]+: phony" extra "${ninja_file}")
  if(extra)
    string(APPEND failures "the programs' tree holds tests or benchmarks:${extra}\n")
  endif()
  execute_process(COMMAND ${NINJA} -C ${TREE} -t inputs SonavixMixer
                  OUTPUT_VARIABLE inputs RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0 OR NOT inputs MATCHES "(^|\n)bin/SonavixService\n")
    string(APPEND failures "building SonavixMixer does not build bin/SonavixService\n")
  endif()
endif()
file(REMOVE_RECURSE ${TREE})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
