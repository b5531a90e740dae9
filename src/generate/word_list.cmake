# Writes the passphrase word list as a C++ source, at build time: the words of the system's
# dictionary (/usr/share/dict/american-english, Debian package wamerican) that are lower-case
# letters a-z only, 3 to 9 of them, sorted, without duplicates.
#   cmake -DINPUT=dictionary -DOUTPUT=file.cpp -P word_list.cmake
if(NOT EXISTS "${INPUT}")
    message(FATAL_ERROR "The word list ${INPUT} is missing: install the package wamerican "
                        "(scripts/deps.sh does).")
endif()
file(STRINGS "${INPUT}" words ENCODING UTF-8)
list(FILTER words INCLUDE REGEX "^[a-z][a-z][a-z][a-z]?[a-z]?[a-z]?[a-z]?[a-z]?[a-z]?$")
list(REMOVE_DUPLICATES words)
list(SORT words)
list(LENGTH words count)
if(count LESS 1000)
    message(FATAL_ERROR "The word list ${INPUT} holds only ${count} usable words.")
endif()
# Lines of about 100 characters, each a string literal; the compiler joins them.
set(body "")
set(line "")
foreach(word IN LISTS words)
    string(APPEND line "${word}\\n")
    string(LENGTH "${line}" length)
    if(length GREATER 96)
        string(APPEND body "    \"${line}\"\n")
        set(line "")
    endif()
endforeach()
if(NOT line STREQUAL "")
    string(APPEND body "    \"${line}\"\n")
endif()
file(WRITE "${OUTPUT}.new"
    "// Generated at build time by src/generate/word_list.cmake from ${INPUT}. Do not edit.\n"
    "#include <cstddef>\n\n"
    "namespace quorvel::generate::detail {\n\n"
    "extern const char kWordListData[];\n"
    "extern const std::size_t kWordListCount;\n\n"
    "const char kWordListData[] =\n${body};\n\n"
    "const std::size_t kWordListCount = ${count};\n\n"
    "} // namespace quorvel::generate::detail\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
