# Finds the HDF4 library as Debian's libhdf4-dev installs it.
#
# Defines HDF4_FOUND, HDF4_INCLUDE_DIR, HDF4_LIBRARIES and the imported
# target HDF4::HDF4 (libmfhdf for the dataset interface, libdf for the
# rest). Stops with a clear message when a part is missing.
find_path(HDF4_INCLUDE_DIR NAMES mfhdf.h hdf.h
          PATH_SUFFIXES hdf hdf4
          PATHS /usr/include /usr/local/include)
find_library(HDF4_MFHDF_LIBRARY NAMES mfhdf mfhdfalt
             PATHS /usr/lib /usr/lib/x86_64-linux-gnu /usr/local/lib)
find_library(HDF4_DF_LIBRARY NAMES df dfalt
             PATHS /usr/lib /usr/lib/x86_64-linux-gnu /usr/local/lib)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(HDF4
  REQUIRED_VARS HDF4_INCLUDE_DIR HDF4_MFHDF_LIBRARY HDF4_DF_LIBRARY
  REASON_FAILURE_MESSAGE "HDF4 headers or libraries not found: install Debian's libhdf4-dev (scripts/setup.sh does).")

if(HDF4_FOUND)
  set(HDF4_LIBRARIES ${HDF4_MFHDF_LIBRARY} ${HDF4_DF_LIBRARY})
  if(NOT TARGET HDF4::HDF4)
    add_library(HDF4::HDF4 INTERFACE IMPORTED)
    set_target_properties(HDF4::HDF4 PROPERTIES
      INTERFACE_INCLUDE_DIRECTORIES "${HDF4_INCLUDE_DIR}"
      INTERFACE_LINK_LIBRARIES "${HDF4_LIBRARIES}")
  endif()
endif()
mark_as_advanced(HDF4_INCLUDE_DIR HDF4_MFHDF_LIBRARY HDF4_DF_LIBRARY)
