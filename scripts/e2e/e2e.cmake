# The end-to-end table, one case a line with fields split at "|", and running
# the command against what a case expects.

# Sets `names` to the names of all cases in `table`, in order.
function(listCases table names)
  file(STRINGS "${table}" lines ENCODING UTF-8 REGEX "^[^#].*[|]")
  set(result "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^ *([^ |]+).*" "\\1" name "${line}")
    list(APPEND result "${name}")
  endforeach()
  set(${names} "${result}" PARENT_SCOPE)
endfunction()

# Sets `status`, `line` and the list `arguments` from the case `name`.
function(readCase table name status line arguments)
  file(STRINGS "${table}" lines ENCODING UTF-8 REGEX "^ *${name} *[|]")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "case ${name} found ${count} times in ${table}")
  endif()
  string(REPLACE "|" ";" fields "${lines}")
  set(trimmed "")
  foreach(field IN LISTS fields)
    string(STRIP "${field}" field)
    list(APPEND trimmed "${field}")
  endforeach()
  list(POP_FRONT trimmed case_name case_status case_line)
  set(case_arguments "${trimmed}")
  set(${status} "${case_status}" PARENT_SCOPE)
  set(${line} "${case_line}" PARENT_SCOPE)
  set(${arguments} "${case_arguments}" PARENT_SCOPE)
endfunction()

# Sets `out` to the bytes an argument of the table stands for.
function(decodeArgument text out)
  if(text STREQUAL "\"\"")
    set(text "")
  endif()
  if(text MATCHES "^repeat\\(([0-9]+),(.*)\\)$")
    decodeArgument("${CMAKE_MATCH_2}" unit)
    string(REPEAT "${unit}" ${CMAKE_MATCH_1} repeated)
    set(${out} "${repeated}" PARENT_SCOPE)
    return()
  endif()
  set(result "")
  string(FIND "${text}" "\\x" at)
  while(at GREATER -1)
    string(SUBSTRING "${text}" 0 ${at} before)
    math(EXPR hex_at "${at} + 2")
    string(SUBSTRING "${text}" ${hex_at} 2 hex)
    math(EXPR code "0x${hex}")
    string(ASCII ${code} byte)
    string(APPEND result "${before}${byte}")
    math(EXPR rest_at "${at} + 4")
    string(SUBSTRING "${text}" ${rest_at} -1 text)
    string(FIND "${text}" "\\x" at)
  endwhile()
  set(${out} "${result}${text}" PARENT_SCOPE)
endfunction()

# Sets `out` to true when `text` is well-formed UTF-8: no stray continuation
# byte, no overlong form, no surrogate and nothing above U+10FFFF.
function(isUtf8 text out)
  string(HEX "${text}" hex)
  set(tail "[89ab][0-9a-f]")
  set(character
    "[0-7][0-9a-f]"
    "(c[2-9a-f]|d[0-9a-f])${tail}"
    "e0[ab][0-9a-f]${tail}"
    "(e[1-9a-c]|e[ef])${tail}${tail}"
    "ed[89][0-9a-f]${tail}"
    "f0(9[0-9a-f]|[ab][0-9a-f])${tail}${tail}"
    "f[1-3]${tail}${tail}${tail}"
    "f48[0-9a-f]${tail}${tail}")
  list(JOIN character "|" character)
  if(hex MATCHES "^(${character})*$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Sets `script` to the POSIX shell script that runs "$@" with its standard
# output sent to `target`, one that cannot be read back:
#   >/dev/full          every write fails
#   >&-                 closed
#   >reader-gone        a pipe whose only reader closed before the program
#                       started: a FIFO opened for reading and writing has a
#                       reader while its write end is opened, and then none
#   >file-size-limit    a file, under a file-size limit of 10 bytes
function(outputScript target script)
  if(target STREQUAL ">/dev/full" OR target STREQUAL ">&-")
    set(text "exec \"$@\" ${target}")
  elseif(target STREQUAL ">reader-gone")
    set(text [[
      dir=$(mktemp -d) && mkfifo "$dir/pipe" &&
      exec 3<>"$dir/pipe" 4>"$dir/pipe" 3<&- && rm -r "$dir" &&
      exec "$@" >&4 4>&-]])
  elseif(target STREQUAL ">file-size-limit")
    set(text [[
      dir=$(mktemp -d) || exit 99
      prlimit --fsize=10 "$@" >"$dir/out"
      status=$?
      rm -r "$dir"
      exit $status]])
  else()
    message(FATAL_ERROR "unknown output target ${target}")
  endif()
  set(${script} "${text}" PARENT_SCOPE)
endfunction()

# Sets `out` to `bytes` with its carriage returns and line feeds written
# out, so that a message shows them.
function(showBytes bytes out)
  string(REPLACE "\r" "\\r" bytes "${bytes}")
  string(REPLACE "\n" "\\n" bytes "${bytes}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

# Runs `program` with the arguments held in the caller's variables arg_0 to
# arg_<argc - 1> (through `emulator`, a "|"-separated command, when it is set)
# and fails unless it prints exactly `line` and a line feed on standard
# output, nothing on standard error, and exits with `status`. With `crlf` on,
# the line must end in a carriage return and a line feed, as a Windows
# program's text does.
#
# `line` may instead name where standard output goes when it cannot be read
# back, one of the targets of outputScript. Then only standard error and the
# status are checked.
#
# The streams are caught in files in the current folder and compared byte
# for byte: execute_process drops the CR of each CR LF and every NUL from what
# it catches in a variable.
function(expectRun program emulator crlf argc status line)
  # Each argument is passed as its own quoted word so that empty arguments and
  # semicolons survive.
  set(words "")
  if(argc GREATER 0)
    math(EXPR last "${argc} - 1")
    foreach(index RANGE ${last})
      string(APPEND words " \"\${arg_${index}}\"")
    endforeach()
  endif()
  string(REPLACE "|" ";" runner "${emulator}")
  if(crlf)
    set(expected "${line}\r\n")
  else()
    set(expected "${line}\n")
  endif()
  if(line MATCHES "^>")
    outputScript("${line}" script)
    list(PREPEND runner sh -c "${script}" sh)
    set(expected "")
  endif()
  # Cases run side by side in one folder, so each run has files of its own.
  string(RANDOM LENGTH 12 run)
  string(SHA256 run "${run}${program}${words}${line}")
  set(caught "${CMAKE_CURRENT_BINARY_DIR}/run-${run}")
  # Under Wine, a run has now and then ended at once with status 1 and
  # nothing on either stream: twice in some five thousand runs, both in
  # the release's builds, and never when we tried to make it happen again;
  # natively and under qemu, never. Once in some 1,400 runs, the right line
  # came out but the host's loader failed as Wine exited, with status 127
  # and its diagnostic on standard error. A run of a Windows program that
  # ends either way is made once more, and said so. The program itself
  # exits only with 0 or 1, so one that prints nothing, a wrong line or its
  # own words on standard error, or exits 1 wrongly, still fails.
  set(wine_diagnostic
    "(^|\n)(Inconsistency detected by ld\\.so: |wine: |wineserver: |[0-9a-f]+:err:)")
  set(attempts 1)
  if(crlf)
    set(attempts 2)
  endif()
  foreach(attempt RANGE 1 ${attempts})
    cmake_language(EVAL CODE "
      execute_process(COMMAND \${runner} \"\${program}\" ${words}
        OUTPUT_FILE \"${caught}.out\" ERROR_FILE \"${caught}.err\"
        RESULT_VARIABLE result)")
    file(READ "${caught}.out" out_hex HEX)
    file(READ "${caught}.err" err)
    if(attempt EQUAL attempts)
      break()
    elseif(out_hex STREQUAL "" AND err STREQUAL "" AND
           NOT expected STREQUAL "")
      message("${program}: the run printed nothing (status ${result}); "
              "running it once more")
    elseif(err MATCHES "${wine_diagnostic}" AND NOT result MATCHES "^[01]$")
      string(STRIP "${err}" shown_err)
      message("${program}: Wine itself failed (status ${result}: "
              "${shown_err}); running it once more")
    else()
      break()
    endif()
  endforeach()

  set(faults "")
  string(HEX "${expected}" expected_hex)
  if(NOT out_hex STREQUAL expected_hex)
    file(READ "${caught}.out" out)
    showBytes("${out}" shown_out)
    showBytes("${expected}" shown_expected)
    string(APPEND faults
      "stdout was [${shown_out}] (hex ${out_hex}), expected [${shown_expected}]\n")
  endif()
  if(NOT err STREQUAL "")
    string(APPEND faults "stderr was [${err}], expected nothing\n")
  endif()
  if(NOT result STREQUAL status)
    string(APPEND faults "exit status was ${result}, expected ${status}\n")
  endif()
  file(REMOVE "${caught}.out" "${caught}.err")
  if(faults)
    message(FATAL_ERROR "${program}:\n${faults}")
  endif()
endfunction()
