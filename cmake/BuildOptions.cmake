# The build options' rules, the checks of what an option that is on needs, and the summary that
# every configuration prints.

if(USBMODEM_PLATFORM_SDK)
  # The SDK's libraries take the stand-ins' names and sonames; everything built on the stand-ins'
  # own classes (hostframework::Request, the simulator's parts) has no place beside them.
  foreach(option USBMODEM_BUILD_SIMULATOR USBMODEM_BUILD_HOST USBMODEM_BUILD_CONSOLE
                 USBMODEM_BUILD_BENCH)
    if(${option})
      message(FATAL_ERROR "${option} builds on the stand-ins of the device's libraries; with "
                          "USBMODEM_PLATFORM_SDK the SDK's are used: set ${option}=OFF")
    endif()
  endforeach()
elseif(NOT USBMODEM_BUILD_SIMULATOR)
  message(FATAL_ERROR "The module links against libwebapi-VRA5.so and libtaluusbmodem.so.6: "
                      "build their stand-ins (USBMODEM_BUILD_SIMULATOR=ON) or name a device SDK "
                      "(USBMODEM_PLATFORM_SDK=DIR)")
endif()
if(USBMODEM_BUILD_CONSOLE AND NOT USBMODEM_BUILD_HOST)
  message(FATAL_ERROR "The console page is served by webapi-host: USBMODEM_BUILD_CONSOLE needs "
                      "USBMODEM_BUILD_HOST=ON")
endif()

# The Debian architecture of the packages: a cross toolchain file names the target's; otherwise
# it is this machine's.
if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  find_program(DPKG dpkg)
  if(DPKG)
    execute_process(COMMAND ${DPKG} --print-architecture
                    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
endif()

# usbmodem_require(CONDITION OPTION WHAT): OPTION is on, so its CONDITION must hold.
macro(usbmodem_require condition option what)
  if(NOT ${condition})
    message(FATAL_ERROR "${option} is on and needs ${what}, which was not found: install it or "
                        "set ${option}=OFF")
  endif()
endmacro()

# usbmodem_require_target(TARGET OPTION WHAT): the subdirectory of OPTION made TARGET unless
# WHAT was missing.
macro(usbmodem_require_target target option what)
  if(NOT TARGET ${target})
    usbmodem_require(FALSE ${option} "${what}")
  endif()
endmacro()

function(usbmodem_print_configuration)
  if(CMAKE_CROSSCOMPILING)
    set(target "${CMAKE_SYSTEM_PROCESSOR} (${CMAKE_LIBRARY_ARCHITECTURE}), cross-compiled")
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
      string(APPEND target "; tests run under ${emulator}")
    endif()
  else()
    set(target "${CMAKE_SYSTEM_PROCESSOR}, this machine")
  endif()
  if(USBMODEM_PLATFORM_SDK)
    set(platform "the SDK in ${USBMODEM_PLATFORM_SDK}")
  else()
    set(platform "the stand-ins of hostframework/ and modemsimulator/")
  endif()
  if(TARGET apn_catalogue)
    set(catalogue ON)
  else()
    set(catalogue "OFF (python3 and mobile-broadband-provider-info not found)")
  endif()
  message(STATUS "Configuration of ${PROJECT_NAME} ${PROJECT_VERSION}:")
  message(STATUS "  target:                       ${target}")
  message(STATUS "  build type:                   ${CMAKE_BUILD_TYPE}")
  message(STATUS "  device libraries from:        ${platform}")
  foreach(option USBMODEM_BUILD_SIMULATOR USBMODEM_BUILD_MODEMMANAGER USBMODEM_BUILD_HOST
                 USBMODEM_BUILD_CONSOLE USBMODEM_BUILD_BENCH BUILD_TESTING USBMODEM_FUZZ)
    string(LENGTH "${option}:" length)
    math(EXPR padding "30 - ${length}")
    string(REPEAT " " ${padding} spaces)
    message(STATUS "  ${option}:${spaces}${${option}}")
  endforeach()
  message(STATUS "  APN catalogue:                ${catalogue}")
  if(USBMODEM_SANITIZE)
    message(STATUS "  sanitizers:                   ${USBMODEM_SANITIZE}")
  endif()
endfunction()
