# Debian 12 ships nlohmann_json 3.11; any request for major version 3 is met.
set(PACKAGE_VERSION 3.11.0)
if(PACKAGE_FIND_VERSION_MAJOR EQUAL 3 OR NOT PACKAGE_FIND_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
