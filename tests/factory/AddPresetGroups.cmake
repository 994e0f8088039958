# Run by ctest (a TEST_INCLUDE_FILES script; tests/factory/CMakeLists.txt sets FACTORY_TESTS and
# FACTORY_TEST_DIR): lists the factory suite's "Library/" cases and adds one test per parameter,
# a preset's or a category's name, that runs every case with that parameter in one process:
# "factory/<name>". A preset's checks share a process; each preset still runs in a process of its
# own, so no preset's leftovers can reach another's checks. A process costs more than most of
# these cases (1,220 of them, a few milliseconds each): about 190 processes in place of 1,220.
if(NOT EXISTS "${FACTORY_TESTS}")
    add_test(selvane_factory_tests_NOT_BUILT selvane_factory_tests_NOT_BUILT)
    return()
endif()
execute_process(COMMAND "${FACTORY_TESTS}" --gtest_list_tests --gtest_filter=Library/*
    WORKING_DIRECTORY "${FACTORY_TEST_DIR}" TIMEOUT 60
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    # A listing that fails shows as a failing test rather than as fewer tests.
    add_test(selvane_factory_tests_NOT_LISTED "${FACTORY_TESTS}" --gtest_list_tests --gtest_filter=Library/*)
    return()
endif()
# The listing: "Library/FactoryRender." then "  PhraseIsCleanLevelledAndFallsSilent/acid_seq_303  # GetParam() = ...".
string(REPLACE "\n" ";" lines "${listing}")
set(names)
foreach(line IN LISTS lines)
    if(line MATCHES "^  [A-Za-z0-9_]+/([A-Za-z0-9_]+)")
        list(APPEND names "${CMAKE_MATCH_1}")
    endif()
endforeach()
list(REMOVE_DUPLICATES names)
if(NOT names)
    add_test(selvane_factory_tests_NO_CASES selvane_factory_tests_NO_CASES)
    return()
endif()
foreach(name IN LISTS names)
    # No case's parameter ends in another's ("/name" anchors it), so each case runs in one group.
    add_test("factory/${name}" "${FACTORY_TESTS}" "--gtest_filter=Library/*/${name}")
    set_tests_properties("factory/${name}" PROPERTIES LABELS factory WORKING_DIRECTORY "${FACTORY_TEST_DIR}")
endforeach()
