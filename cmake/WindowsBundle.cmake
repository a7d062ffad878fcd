# The Windows bundle: Velmar.ofx.bundle/Contents/Win64/Velmar.ofx, a DLL that exports only what is
# marked __declspec(dllexport) (the OpenFX entry points, and the hybrid-graphics hint), with the C++
# runtime and winpthreads linked in, so that it needs nothing beside it but system DLLs.
# Included from src/CMakeLists.txt in place of the Linux bundle rules.
set(VELMAR_BUNDLE_DIR ${CMAKE_BINARY_DIR}/Velmar.ofx.bundle CACHE INTERNAL "")
add_library(Velmar MODULE ${CMAKE_CURRENT_SOURCE_DIR}/plugin/BundleEntry.c)
set_target_properties(Velmar PROPERTIES
  PREFIX "" SUFFIX ".ofx" OUTPUT_NAME "Velmar"
  LIBRARY_OUTPUT_DIRECTORY ${VELMAR_BUNDLE_DIR}/Contents/Win64
  LINKER_LANGUAGE CXX)
target_link_libraries(Velmar PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${VELMAR_LAYERS}>" opengl32)
foreach(layer ${VELMAR_LAYERS})
  set_property(TARGET Velmar PROPERTY LINK_LIBRARY_OVERRIDE_${layer} WHOLE_ARCHIVE)
endforeach()
target_link_options(Velmar PRIVATE -Wl,--undefined=OfxGetNumberOfPlugins -Wl,--undefined=OfxGetPlugin)

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/plugin/Info.plist.in ${VELMAR_BUNDLE_DIR}/Contents/Info.plist @ONLY)

# The HDF5 screening program ships beside the plug-in DLL, where the plug-in looks for it.
if(TARGET abcread-screen)
  set(_velmar_screen ${VELMAR_BUNDLE_DIR}/Contents/Win64/abcread-screen.exe)
  add_custom_command(OUTPUT ${_velmar_screen}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:abcread-screen> ${_velmar_screen}
    DEPENDS abcread-screen)
  add_custom_target(velmar_screen_program ALL DEPENDS ${_velmar_screen})
  add_dependencies(Velmar velmar_screen_program)
  # HDF5's symbols are not exported whatever else is (none is marked for export).
  target_link_options(Velmar PRIVATE -Wl,--exclude-libs,libhdf5.a)
endif()
