# Copies a generated binding file, dropping the generator's time stamp so that
# the same package always gives the same bytes.
#   cmake -DIN=raw.cpp -DOUT=final.cpp -P strip_stamp.cmake
file(READ "${IN}" text)
string(REGEX REPLACE "\n\\*\\* Generated automatically by [^\n]*" "\n** Generated automatically by tolua++." text "${text}")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
