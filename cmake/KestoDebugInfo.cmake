# Every executable and DLL keeps its debug information in "<file>.debug" beside it, linked by a
# debug link, and ships stripped: a crash dump from a shop can still be read against the .debug file.
# Appended to the link rules, so it runs after each link and reaches targets of every folder.
if(CMAKE_OBJCOPY)
  set(_kesto_split_debug
    "${CMAKE_OBJCOPY} --only-keep-debug <TARGET> <TARGET>.debug"
    "${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=<TARGET>.debug <TARGET>")
  foreach(lang C CXX)
    foreach(rule LINK_EXECUTABLE CREATE_SHARED_LIBRARY CREATE_SHARED_MODULE)
      if(DEFINED CMAKE_${lang}_${rule})
        list(APPEND CMAKE_${lang}_${rule} ${_kesto_split_debug})
      endif()
    endforeach()
  endforeach()
else()
  message(WARNING "objcopy not found: programs keep their debug information inside")
endif()
