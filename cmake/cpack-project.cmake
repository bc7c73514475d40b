# Read by cpack before it builds the package. cpack dates every file in the
# package by SOURCE_DATE_EPOCH: the time found when the build was configured
# (the last commit's), unless the one who packages sets another.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT CPACK_TALLYFOX_SOURCE_DATE_EPOCH STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_TALLYFOX_SOURCE_DATE_EPOCH}")
endif()
