# Checks the version resource of a Windows program: the binary version that
# Explorer shows as the file version, and each text field, as the UTF-16 that
# Windows reads.
#   cmake -DPROGRAM=elapsed.exe -DVERSION=1.2.3 -P version_resource.cmake
cmake_policy(VERSION 3.25)

# Sets `out` to `value`, below 65536, as two little-endian bytes in hex.
function(hexWord value out)
  math(EXPR high "${value} / 256")
  math(EXPR low "${value} % 256")
  foreach(byte low high)
    math(EXPR ${byte} "${${byte}} + 256" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${${byte}}" 3 2 ${byte})
  endforeach()
  set(${out} "${low}${high}" PARENT_SCOPE)
endfunction()

# Sets `out` to `text` in UTF-16LE, in hex.
function(hexUtf16 text out)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\100" hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

file(READ ${PROGRAM} bytes HEX)
set(faults "")

# VS_FIXEDFILEINFO: its signature and structure version, then the file
# version as major.minor and patch.0, then the product version the same.
string(REPLACE "." ";" parts "${VERSION}")
list(GET parts 0 major)
list(GET parts 1 minor)
list(GET parts 2 patch)
hexWord(${major} major)
hexWord(${minor} minor)
hexWord(${patch} patch)
set(quad "${minor}${major}0000${patch}")
if(NOT bytes MATCHES "bd04effe00000100${quad}${quad}")
  string(APPEND faults "no binary file and product version ${VERSION}.0\n")
endif()

set(fields
  "FileVersion=${VERSION}"
  "ProductVersion=${VERSION}"
  "ProductName=elapsed"
  "InternalName=elapsed"
  "OriginalFilename=elapsed.exe"
  "LegalCopyright=Copyright (c) 2026 The elapsed developers")
foreach(field IN LISTS fields)
  string(REPLACE "=" ";" pair "${field}")
  list(GET pair 0 key)
  list(GET pair 1 value)
  hexUtf16("${key}" key_hex)
  hexUtf16("${value}" value_hex)
  # The key, its NUL, padding to four bytes, the value and its NUL.
  if(NOT bytes MATCHES "${key_hex}0000(0000)?${value_hex}0000")
    string(APPEND faults "no ${key} \"${value}\"\n")
  endif()
endforeach()
# One line of text, whatever its words.
hexUtf16("FileDescription" key_hex)
if(NOT bytes MATCHES "${key_hex}0000(0000)?([2-7][0-9a-f]00)+0000")
  string(APPEND faults "no FileDescription of one line\n")
endif()

if(faults)
  message(FATAL_ERROR "${PROGRAM}:\n${faults}")
endif()
