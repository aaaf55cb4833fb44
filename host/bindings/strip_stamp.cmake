# Writes a generated binding file without the generator's time stamp, so that
# the same package always gives the same bytes.
#   cmake -DIN=raw.cpp -DOUT=final.cpp -P strip_stamp.cmake
file(READ "${IN}" text)
string(REGEX REPLACE "\n\\*\\* Generated automatically by [^\n]*" "\n** Generated automatically by tolua++." text "${text}")
file(WRITE "${OUT}" "${text}")
