# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE). A .deb takes
# its synopsis from the first line of its component's description; CPack puts
# the summary in front of that unless the summary is its own default.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CPACK_DEFAULT_PACKAGE_DESCRIPTION_SUMMARY}")
endif()
