# Embedded set 2: everything found by name at run time (factory presets, the preset manifest,
# the learning text, preset previews and the application icon), generated into the namespace
# SelvaneFactoryData. Lookups go through BinaryData::getNamedResource
# (source/presets/ResourceIndex.cpp), which checks the name as well as its hash.
#
# Each kind has its place under resources/; files that do not exist yet are simply not
# embedded, and the preset catalogue lists their manifest entries as unavailable:
#   resources/presets/<id>.xml            factory presets (128 in the full library)
#   resources/manifest.xml                the preset manifest
#   resources/learning.xml                the learning text of the help panel
#   resources/previews/<id>_preview.png   preset previews (64 in the full library)
#   resources/icon.svg                    the application icon

set(_set2_root ${CMAKE_CURRENT_SOURCE_DIR}/resources)
file(GLOB _set2_presets CONFIGURE_DEPENDS ${_set2_root}/presets/*.xml)
file(GLOB _set2_previews CONFIGURE_DEPENDS ${_set2_root}/previews/*_preview.png)
set(_set2_files ${_set2_presets} ${_set2_previews})
foreach(single manifest.xml learning.xml icon.svg)
    if(EXISTS ${_set2_root}/${single})
        list(APPEND _set2_files ${_set2_root}/${single})
    endif()
endforeach()

if(NOT EXISTS ${_set2_root}/manifest.xml OR NOT EXISTS ${_set2_root}/presets/init_clean.xml)
    message(FATAL_ERROR "resources/manifest.xml and resources/presets/init_clean.xml must exist")
endif()

list(LENGTH _set2_files _set2_count)
if(_set2_count GREATER 195)
    message(FATAL_ERROR "resources/ holds ${_set2_count} named resources; the index has room for 195")
endif()

# The generator only watches its list of inputs: re-run configuration when a file changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_set2_files})

juce_add_binary_data(SelvaneFactoryData NAMESPACE SelvaneFactoryData HEADER_NAME SelvaneFactoryData.h
    SOURCES ${_set2_files})
# The generator writes a source file for each resource, and a compile costs about as much to start
# as to read one (0.1 s with GCC, 0.2 s with a sanitizer's clang): they compile in batches.
set_target_properties(SelvaneFactoryData PROPERTIES POSITION_INDEPENDENT_CODE TRUE
    UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 40)
target_link_libraries(Selvane PUBLIC SelvaneFactoryData)
