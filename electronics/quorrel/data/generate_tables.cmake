# Turns the product tables into constant tables:
#   cmake -DCONFIGURATIONS=<file> -DSENSORS=<file> -DOUT=<file.cpp> -P generate_tables.cmake
# A line with a field outside its bits stops the build with the file and line.
cmake_minimum_required(VERSION 3.25)

function(table_lines file out)
  file(STRINGS ${file} raw)
  set(lines "")
  set(number 0)
  foreach(line IN LISTS raw)
    math(EXPR number "${number} + 1")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(JOIN fields "|" joined)
    list(APPEND lines "${number}|${joined}")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(refuse file number what)
  message(FATAL_ERROR "${file}:${number}: ${what}")
endfunction()

# check_field(<file> <line> <name> <value> <min> <max>)
function(check_field file number name value min max)
  if(NOT value MATCHES "^-?[0-9]+$")
    refuse(${file} ${number} "${name} '${value}' is not a number")
  endif()
  if(value LESS min OR value GREATER max)
    refuse(${file} ${number} "${name} ${value} does not fit (${min}-${max})")
  endif()
endfunction()

# take_fields(<file> <entry> <names...>): the line number into "number" and the
# fields into the names, refusing a line with another number of fields.
function(take_fields file entry)
  string(REPLACE "|" ";" f "${entry}")
  list(LENGTH f count)
  list(GET f 0 number)
  list(LENGTH ARGN wanted)
  math(EXPR expected "${wanted} + 1")
  if(NOT count EQUAL expected)
    refuse(${file} ${number} "expected ${wanted} fields")
  endif()
  set(number ${number} PARENT_SCOPE)
  set(i 1)
  foreach(name IN LISTS ARGN)
    list(GET f ${i} value)
    set(${name} ${value} PARENT_SCOPE)
    math(EXPR i "${i} + 1")
  endforeach()
endfunction()

function(hex value out)
  math(EXPR v "${value}" OUTPUT_FORMAT HEXADECIMAL)
  set(${out} ${v} PARENT_SCOPE)
endfunction()

# Supported combinations, sorted by interface type with the file's order kept
# inside each type.
table_lines(${CONFIGURATIONS} lines)
foreach(t RANGE 31)
  set(group_${t} "")
endforeach()
foreach(entry IN LISTS lines)
  take_fields(${CONFIGURATIONS} "${entry}" interface clock frontend mux sensor)
  check_field(${CONFIGURATIONS} ${number} "interface type" ${interface} 0 31)
  check_field(${CONFIGURATIONS} ${number} "clock code" ${clock} 0 31)
  check_field(${CONFIGURATIONS} ${number} "front-end type" ${frontend} 0 31)
  check_field(${CONFIGURATIONS} ${number} "multiplexer type" ${mux} 0 31)
  check_field(${CONFIGURATIONS} ${number} "sensor code" ${sensor} 0 255)
  math(EXPR key "${interface} | (${clock} << 5) | (${frontend} << 10) | (${mux} << 15) | (${sensor} << 20)"
       OUTPUT_FORMAT HEXADECIMAL)
  list(APPEND group_${interface} "    ${key}u,  // ${interface} ${clock} ${frontend} ${mux} ${sensor}")
endforeach()
set(key_lines "")
foreach(t RANGE 31)
  list(APPEND key_lines ${group_${t}})
endforeach()
list(LENGTH key_lines key_count)
if(key_count EQUAL 0)
  refuse(${CONFIGURATIONS} 0 "no combination")
endif()

# Sensor table: three words per sensor.
set(pixel_bits "128=0;256=1;512=2;532=3;1024=4;1044=5;2048=6;4256=7;8352=8;2080=10;2068=11")
table_lines(${SENSORS} lines)
set(sensor_lines "")
set(codes "")
foreach(entry IN LISTS lines)
  take_fields(${SENSORS} "${entry}" code class lengths word offset reversed)
  check_field(${SENSORS} ${number} "sensor code" ${code} 0 4095)
  check_field(${SENSORS} ${number} "readout class" ${class} 0 15)
  check_field(${SENSORS} ${number} "readout word" ${word} 0 255)
  check_field(${SENSORS} ${number} "readout offset" ${offset} -64 63)
  check_field(${SENSORS} ${number} "reversed" ${reversed} 0 1)
  if(code IN_LIST codes)
    refuse(${SENSORS} ${number} "sensor code ${code} appears twice")
  endif()
  list(APPEND codes ${code})
  set(allowed 0)
  if(lengths STREQUAL "any")
    set(allowed 32768)
  else()
    string(REPLACE "," ";" length_list "${lengths}")
    foreach(length IN LISTS length_list)
      set(bit "")
      foreach(pair IN LISTS pixel_bits)
        string(REPLACE "=" ";" pair "${pair}")
        list(GET pair 0 known)
        if(length STREQUAL known)
          list(GET pair 1 bit)
        endif()
      endforeach()
      if(bit STREQUAL "")
        refuse(${SENSORS} ${number} "pixel count '${length}' has no bit")
      endif()
      math(EXPR allowed "${allowed} | (1 << ${bit})")
    endforeach()
  endif()
  math(EXPR word1 "${code} | (${class} << 12)" OUTPUT_FORMAT HEXADECIMAL)
  hex(${allowed} word2)
  math(EXPR word3 "${word} | ((${offset} & 0x7F) << 8) | (${reversed} << 15)" OUTPUT_FORMAT HEXADECIMAL)
  list(APPEND sensor_lines "    {${word1}, ${word2}, ${word3}},")
endforeach()
list(LENGTH sensor_lines sensor_count)

list(JOIN key_lines "\n" key_text)
list(JOIN sensor_lines "\n" sensor_text)
file(WRITE ${OUT}.tmp "// Generated from supported_configurations.txt and sensor_table.txt; do not edit.
#include \"configuration_index.h\"
#include \"sensor_table.h\"

namespace quorrel {

const uint32_t SupportedConfigurations[${key_count}] = {
${key_text}
};
const int kSupportedConfigurationCount = ${key_count};

const SensorTableEntry kSensorTable[${sensor_count}] = {
${sensor_text}
};
const int kSensorTableCount = ${sensor_count};

}  // namespace quorrel
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
