# The service zone and addresses are fixed when the program is built: one build serves one region.
# The defaults point at the local servers of server/ so that a fresh checkout runs end to end on one machine.
set(MURMELO_REGION "global" CACHE STRING "Service zone of this build: global or ru")
set_property(CACHE MURMELO_REGION PROPERTY STRINGS global ru)
set(MURMELO_WORKER_URL "http://127.0.0.1:8787" CACHE STRING "Base address of the transcription proxy")
set(MURMELO_SITE_URL "https://murmelo.app" CACHE STRING "Base address of the maker's web site (https)")
set(MURMELO_SUPABASE_URL "http://127.0.0.1:54321" CACHE STRING "Base address of the sign-in service")
set(MURMELO_SUPABASE_KEY "sb_publishable_Mu7rMeLoL0caLdEvK3y9xQ2vN8pR4sT" CACHE STRING
    "Publishable key of the sign-in service (46 characters)")
set(MURMELO_MAKER_DOMAINS "murmelo.app;murmelo.ru" CACHE STRING
    "The maker's web domains: the page may connect to every https subdomain of each")

if(NOT MURMELO_REGION MATCHES "^(global|ru)$")
  message(FATAL_ERROR "MURMELO_REGION must be global or ru, not '${MURMELO_REGION}'")
endif()
string(LENGTH "${MURMELO_SUPABASE_KEY}" _murmelo_key_length)
if(NOT _murmelo_key_length EQUAL 46)
  message(FATAL_ERROR "MURMELO_SUPABASE_KEY must be 46 characters long, got ${_murmelo_key_length}")
endif()
