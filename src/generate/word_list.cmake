# Writes the passphrase word list as a C++ source, at build time: the EFF long word list (7,776
# words for five dice, by the Electronic Frontier Foundation), as the Debian package diceware
# ships it. Its digest is checked, so every build draws from the same words.
#   cmake -DINPUT=wordlist_en_eff.txt -DOUTPUT=file.cpp -P word_list.cmake
set(expected_sha256 "addd35536511597a02fa0a9ff1e5284677b8883b83e986e43f15a3db996b903e")
if(NOT EXISTS "${INPUT}")
    message(FATAL_ERROR "The word list ${INPUT} is missing: install the package diceware "
                        "(scripts/deps.sh does).")
endif()
file(SHA256 "${INPUT}" digest)
if(NOT digest STREQUAL expected_sha256)
    message(FATAL_ERROR "The word list ${INPUT} is not the EFF long word list this program was "
                        "made with (SHA-256 ${digest}).")
endif()
# Each line: five dice digits, a tab, the word.
file(STRINGS "${INPUT}" lines ENCODING UTF-8)
set(words)
foreach(line IN LISTS lines)
    if(line MATCHES "^[1-6][1-6][1-6][1-6][1-6]\t([a-z-]+)$")
        list(APPEND words "${CMAKE_MATCH_1}")
    else()
        message(FATAL_ERROR "Unexpected line in ${INPUT}: ${line}")
    endif()
endforeach()
list(LENGTH words count)
if(NOT count EQUAL 7776)
    message(FATAL_ERROR "The word list ${INPUT} holds ${count} words instead of 7776.")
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
    "// Generated at build time by src/generate/word_list.cmake from the EFF long word list. Do "
    "not edit.\n"
    "#include <cstddef>\n\n"
    "namespace quorvel::generate::detail {\n\n"
    "extern const char kWordListData[];\n"
    "extern const std::size_t kWordListCount;\n\n"
    "const char kWordListData[] =\n${body};\n\n"
    "const std::size_t kWordListCount = ${count};\n\n"
    "} // namespace quorvel::generate::detail\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
